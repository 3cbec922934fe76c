// "Explain errors": the module runs the picture's seed again with one
// cause taken away at a time; the answer goes beside the picture, and the
// marks are coloured by cause on a canvas laid over the picture, whose own
// pixels stay as the program draws them.
"use strict";
(self.pskFeatures = self.pskFeatures || []).push((page) => {
  const { M, canvas, frame } = page;
  const text = (pointer) => M.UTF8ToString(pointer);
  const button = document.getElementById("explain");
  const answer = document.getElementById("explain-answer");
  if (!button || !answer) return;
  // The causes' colours, in the order of their bits (receiver noise, echo,
  // echo-path noise, decision rule, window start): Okabe and Ito's, which
  // stay apart for colour-blind eyes and against the picture's blue; an
  // error that no single removal mends is ringed in white.
  const colours = ["#e69f00", "#56b4e9", "#009e73", "#f0e442", "#cc79a7"];
  const unexplained = "#ffffff";
  const overlay = document.createElement("canvas");
  overlay.id = "explain-overlay";
  overlay.width = canvas.width;
  overlay.height = canvas.height;
  overlay.setAttribute("aria-hidden", "true");
  frame.append(overlay);
  const paint = overlay.getContext("2d");
  // The overlay takes the picture's place and size, whatever its scale.
  const follow = () => {
    overlay.style.width = canvas.style.width || canvas.width + "px";
    overlay.style.height = canvas.style.height || canvas.height + "px";
  };
  new ResizeObserver(follow).observe(canvas);
  follow();

  function clear() {
    paint.clearRect(0, 0, overlay.width, overlay.height);
    answer.replaceChildren();
    delete answer.dataset.errors;
  }
  function swatch(colour) {
    const mark = document.createElement("span");
    mark.className = "cause-swatch";
    mark.style.background = colour;
    return mark;
  }
  button.addEventListener("click", () => {
    clear();
    const errors = M._psk_explain_errors(), causes = M._psk_error_cause_count();
    const lines = text(M._psk_errors_text()).split("\n").filter((line) => line);
    // The heading, a line per cause, a line per error: each cause and
    // error with the colours it is drawn in.
    lines.forEach((line, i) => {
      const p = document.createElement("p");
      if (i >= 1 && i <= causes) {
        const cause = i - 1;
        p.append(swatch(colours[cause]));
        p.dataset.cause = M.UTF8ToString(M._psk_error_cause_name(cause));
        p.dataset.present = M._psk_error_cause_number(cause, 0);
        p.dataset.mended = M._psk_error_cause_number(cause, 1);
      } else if (i > causes) {
        const mended = M._psk_explained_error(i - causes - 1, 4);
        for (let c = 0; c < causes; ++c) if (mended & (1 << c)) p.append(swatch(colours[c]));
        if (mended === 0) p.append(swatch(unexplained));
      }
      p.append(line);
      answer.append(p);
    });
    answer.dataset.errors = errors;
    // Above each mark a column of squares, one per cause that mends it,
    // nearest the mark first; a ring around a mark that none mends.
    for (let e = 0; e < errors; ++e) {
      const x = M._psk_explained_error(e, 2), y = M._psk_explained_error(e, 3), mended = M._psk_explained_error(e, 4);
      let top = y - 3;
      for (let c = 0; c < causes; ++c) {
        if (!(mended & (1 << c))) continue;
        paint.fillStyle = colours[c];
        paint.fillRect(x - 1, top - 2, 3, 3);
        top -= 4;
      }
      if (mended === 0) {
        paint.strokeStyle = unexplained;
        paint.strokeRect(x - 2.5, y - 2.5, 5, 5);
      }
    }
  });
  // A new run or new values: the answer belonged to the old picture.
  page.shown.push(clear);
});
