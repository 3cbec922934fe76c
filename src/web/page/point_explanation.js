// What the picture has under the pointer: the module names every mark of
// the run at the picture pixel under it (or the nearest within a few
// pixels), topmost first, with the run's numbers, and the page shows the
// lines beside the pointer. A tap, or a click, keeps them shown (and
// scrollable, for the phase plane's up to 36) until Escape or a tap where
// nothing is.
"use strict";
(self.pskFeatures = self.pskFeatures || []).push((page) => {
  const { M, canvas, frame } = page;
  const panel = document.createElement("div");
  panel.id = "point-explanation";
  panel.className = "point-explanation";
  panel.setAttribute("role", "status");
  panel.hidden = true;
  frame.append(panel);
  let pointed = null, pinned = false;

  // The picture pixel under a pointer event, through the canvas's shown size.
  const pixelOf = (event) => {
    const rect = canvas.getBoundingClientRect();
    return { x: Math.floor((event.clientX - rect.left) * page.width / rect.width),
             y: Math.floor((event.clientY - rect.top) * page.height / rect.height),
             // About three of the screen's pixels, in the picture's.
             reach: Math.max(1, Math.round(3 * page.width / rect.width)),
             left: event.clientX - rect.left, top: event.clientY - rect.top };
  };
  function explain() {
    const found = pointed && M.UTF8ToString(M._psk_explain(pointed.x, pointed.y, pointed.reach));
    if (!found) {
      panel.hidden = true;
      panel.removeAttribute("data-x");
      return;
    }
    const [at, ...lines] = found.split("\n");
    const [x, y] = at.split(" ");
    panel.dataset.x = x;
    panel.dataset.y = y;
    const head = document.createElement("p");
    head.className = "point-head";
    head.textContent = lines.length > 1 ? `${lines.length} marks at pixel (${x}, ${y}), topmost first:` : `pixel (${x}, ${y}):`;
    const list = document.createElement("ul");
    for (const line of lines) list.append(Object.assign(document.createElement("li"), { textContent: line }));
    panel.replaceChildren(head, list);
    panel.hidden = false;
    // Beside the pointer, within the picture's width.
    const room = frame.clientWidth;
    const width = Math.min(room, 420);
    panel.style.width = width + "px";
    panel.style.left = Math.max(0, Math.min(room - width, pointed.left + 12)) + "px";
    panel.style.top = (pointed.top + 16) + "px";
  }
  // On the frame, so that the marks under the bands' labels (buttons over
  // the picture) are found too; a tap on a label opens its band's account.
  frame.addEventListener("pointermove", (event) => {
    if (pinned) return;
    pointed = pixelOf(event);
    explain();
  });
  frame.addEventListener("pointerleave", () => {
    if (pinned) return;
    pointed = null;
    explain();
  });
  frame.addEventListener("pointerdown", (event) => {
    if (event.target !== canvas) return;
    pointed = pixelOf(event);
    explain();
    pinned = !panel.hidden;
    panel.classList.toggle("pinned", pinned);
  });
  document.addEventListener("keydown", (event) => {
    if (event.key !== "Escape" || panel.hidden) return;
    pinned = false;
    pointed = null;
    panel.classList.remove("pinned");
    explain();
  });
  // A new run under a resting pointer: what is there now.
  page.shown.push(explain);
});
