// Each band's label in the picture opens a short account of what the band
// shows and how to read it: a button over the label's pixels (so that the
// label itself is what a student clicks or tabs to), and the account below
// the picture.
"use strict";
(self.pskFeatures = self.pskFeatures || []).push((page) => {
  // The labels' places in the picture (screen pixels, 8 x 8 glyphs) and
  // what each band is.
  const bands = [
    { label: "Signal", x: 31, y: 60, w: 48, h: 8, title: "Signal",
      text: "The received signal of the four frames, 70 samples each, left to right: a white point per sample, " +
            "400 pixels a unit (1000 with SingleHarmonic) from the dotted line. The tall green lines mark the " +
            "first and the last sample of the receiver's 42-sample correlation window (WindowStart and " +
            "WindowStart + 41; from WindowStart 30 on the window is cut at sample 70 and has only its first line); " +
            "a short tick ends each frame. The first EchoDelay samples of a frame (more for " +
            "samples 18 to 34, by EchoExtraDelay) still carry the echo of the frame before, with its other " +
            "phases: a window that starts there mixes two symbols." },
    { label: "Specrum", x: 31, y: 200, w: 56, h: 8, title: "Spectrum",
      text: "The amplitude A of each subcarrier over the window: per frame twelve points, harmonics 7 to 29 from " +
            "left to right, A pixels above the green line. A clean link with the whole window gives 25. An echo adds to " +
            "each harmonic with a phase of its own, so it raises some and lowers others; a subcarrier " +
            "measured at 0 cannot be decided." },
    { label: "cosinus of phase diff.", x: 31, y: 253, w: 176, h: 8, title: "Cosine of the phase difference",
      text: "From frame 2 on, per subcarrier, q_c = A_k A_k-1 cos(measured step) / 100, its fraction dropped (toward 0), drawn q_c " +
            "pixels above the green line in the subcarrier's column. It grows with both amplitudes, so only " +
            "together with q_s does it say the angle. A clean link gives 6 for a step of 0\u00b0, 0 for 90\u00b0." },
    { label: "sinus of phase diff.", x: 47, y: 304, w: 160, h: 8, title: "Sine of the phase difference",
      text: "The partner of q_c: q_s = \u2212A_k A_k-1 sin(measured step) / 100, its fraction dropped, drawn q_s pixels above " +
            "the green line. A step of 90\u00b0 gives \u22126 in a clean link, below the line." },
    { label: "Phase plane", x: 40, y: 340, w: 40, h: 18, title: "Phase plane",
      text: "Each subcarrier of frames 2 to 4 as one point at (2 q_c, 2 q_s) from the centre, right and up: its angle is " +
            "minus the measured step (a step of 90\u00b0 lands straight below the centre) and its distance " +
            "2 A_k A_k-1 / 100, a product of two amplitudes. So the circle, of radius 22, is no unit circle: a " +
            "clean link's points lie 12 from the centre, and a subcarrier whose amplitudes exceed about 33 (an " +
            "echo adding up, noise through the echo) leaves it. Only the angle decides. The eight spokes are " +
            "drawn every 45\u00b0 or so whatever M is: for M = 8 each is a step, for M = 4 only the level and " +
            "upright ones (the diagonals lie on the limits \u00b145\u00b0 between steps), for M = 2 only the " +
            "level one. Under the picture's rule a symbol is correct within \u00b190\u00b0 (M = 2), \u00b145.009\u00b0 (M = 4) or " +
            "\u00b122.332\u00b0 (M = 8) of its own sent step; up to 36 points can share a pixel." },
    { label: "ERRORS", x: 160, y: 400, w: 48, h: 8, title: "Errors",
      text: "A white mark above the green line for each symbol decided wrongly, in its " +
            "subcarrier's column of its frame (the spectrum's columns). The marks follow the decision rule " +
            "chosen (D): the picture's own on the quantised q_c and q_s; exact, the same limits on the " +
            "products before quantising; nearest, the nearest of the M steps, correct within \u00b1180\u00b0/M. " +
            "Point at one to see which symbol failed and by how much." },
  ];
  const panel = document.createElement("section");
  panel.id = "band-help";
  panel.className = "band-help";
  panel.hidden = true;
  panel.setAttribute("aria-live", "polite");
  // Right below the picture and its keys, above what acts on the run.
  document.getElementById("keys-help").after(panel);
  let open = null;
  for (const band of bands) {
    const button = document.createElement("button");
    button.type = "button";
    button.className = "band-label";
    button.textContent = band.label;
    button.setAttribute("aria-label", `${band.title}: what this band shows`);
    button.setAttribute("aria-expanded", "false");
    button.setAttribute("aria-controls", panel.id);
    Object.assign(button.style, {
      left: (100 * band.x / page.width) + "%", top: (100 * band.y / page.height) + "%",
      width: (100 * band.w / page.width) + "%", height: (100 * band.h / page.height) + "%",
    });
    button.addEventListener("click", () => {
      if (open) open.setAttribute("aria-expanded", "false");
      const closing = open === button;
      open = closing ? null : button;
      panel.hidden = closing;
      if (closing) return;
      button.setAttribute("aria-expanded", "true");
      const heading = Object.assign(document.createElement("h2"), { textContent: band.title });
      panel.replaceChildren(heading, Object.assign(document.createElement("p"), { textContent: band.text }));
    });
    page.frame.append(button);
  }
});
