// The page: builds a control for every row of the module's exploration,
// hands every change to the module, draws its picture into the canvas and
// keeps the address in step with the values.
"use strict";
(async () => {
  const compiled = await pskCompile();
  const M = await pskModule(compiled);
  const text = (pointer) => M.UTF8ToString(pointer);
  const width = M._psk_width(), height = M._psk_height();
  const rowCount = M._psk_rows(), notAccepted = M._psk_row_number(0, 6);
  const highestSeed = 4294967295;
  const rows = [];
  for (let row = 0; row < rowCount; ++row) {
    const t = (which) => text(M._psk_row_text(row, which)), n = (which) => M._psk_row_number(row, which);
    const r = {
      row, name: t(0), unit: t(1), accepted: t(2), description: t(3), quantity: t(4),
      lowest: n(0), highest: n(1), start: n(2), off: n(3) === 1 ? n(4) : null, inFile: n(5) === 1,
    };
    if (r.off !== null) r.accepted = "off, or " + r.accepted;
    r.values = [];
    for (let v = r.lowest; v <= r.highest; ++v) if (M._psk_row_accepts(row, v) === 1 && v !== r.off) r.values.push(v);
    rows.push(r);
  }
  const rowByName = new Map(rows.map((r) => [r.name, r]));
  // The window's keys, numbered by the module.
  const number = (name) => M.ccall("psk_explore_number", "number", ["string"], [name]);
  const keyCodes = {
    ArrowUp: number("PreviousField"), ArrowDown: number("NextField"), ArrowLeft: number("PreviousValue"),
    ArrowRight: number("NextValue"), PageUp: number("TenValuesBack"), PageDown: number("TenValuesOn"),
    " ": number("NewSeed"),
  };
  const newRun = number("NewRun");
  // The features in files of their own (src/web/page/): each adds its
  // controls and keys, and may take part in the address, in what a key
  // leaves and in what the controls show.
  const features = [];

  const canvas = document.getElementById("picture");
  const context = canvas.getContext("2d");
  const seedField = document.getElementById("seed");
  const notes = document.getElementById("notes");
  const seedNote = document.getElementById("seed-note");
  // What the page's features (the other scripts of page/) are handed; each
  // may ask to be told after every picture (shown).
  // frame: the canvas's own box, for what lies over the picture; box: the
  // box of the picture and what goes below it.
  const page = { M, canvas, frame: document.getElementById("picture-frame"),
                 box: document.getElementById("picture-box"), width, height, shown: [] };

  const seed = () => M._psk_seed() >>> 0;
  const valueText = (r, value) => text(M._psk_format_value(r.row, value));
  // What a note repeats of an address: at most 40 characters (whole ones,
  // never half of a pair of UTF-16 units), with the characters that would
  // hide or reorder the note's text written as \uXXXX: control characters,
  // and the bidirectional controls, which can make a value read backwards.
  const shownLength = 40;
  const hidden = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/gu;
  const shown = (value) => {
    const characters = Array.from(value.slice(0, 2 * shownLength + 1)).slice(0, shownLength + 1);
    const cut = characters.length > shownLength;
    return characters.slice(0, shownLength).join("").replace(hidden, (c) =>
      "\\u" + c.charCodeAt(0).toString(16).toUpperCase().padStart(4, "0")) + (cut ? "…" : "");
  };
  // Text the module parses is at most this long: the longest value it
  // accepts is far shorter, and a longer one would only fill its stack.
  const longestModuleText = 64;
  // The notes shown; past them only how many more there are.
  const mostNotes = 20;

  // Per field: a check box for 0/1, a list for few values or gaps, else a slider.
  const rowsBox = document.getElementById("rows");
  for (const r of rows) {
    const box = document.createElement("div");
    box.className = "row";
    box.dataset.row = r.row;
    const id = "value-" + r.name;
    const label = document.createElement("label");
    label.htmlFor = id;
    label.textContent = r.unit ? r.name + " (" + r.unit + ")" : r.name;
    const control = document.createElement("span");
    control.className = "control";
    const span = (suffix, textContent) => Object.assign(document.createElement("span"),
      { className: "accepted", id: id + suffix, textContent });
    const accepted = span("-accepted", r.accepted), description = span("-description", r.description);
    const described = accepted.id + " " + description.id;
    const contiguous = r.values.length > 0 && r.values[r.values.length - 1] - r.values[0] === r.values.length - 1;
    let input;
    if (r.off === null && r.values.length === 2 && r.values[0] === 0 && r.values[1] === 1) {
      input = document.createElement("input");
      input.type = "checkbox";
      input.addEventListener("change", () => change(r.row, input.checked ? 1 : 0));
      r.show = (value) => { input.checked = value === 1; };
    } else if (r.off === null && (!contiguous || r.values.length <= 4)) {
      input = document.createElement("select");
      for (const v of r.values) {
        const option = document.createElement("option");
        option.value = String(v);
        option.textContent = valueText(r, v);
        input.append(option);
      }
      input.addEventListener("change", () => change(r.row, Number(input.value)));
      r.show = (value) => { input.value = String(value); };
    } else {
      input = document.createElement("input");
      input.type = "range";
      input.min = r.lowest;
      input.max = r.highest;
      input.step = 1;
      const number = document.createElement("output");
      number.htmlFor = id;
      if (r.off !== null) {
        const on = document.createElement("input");
        on.type = "checkbox";
        on.id = id + "-on";
        on.setAttribute("aria-label", r.quantity + " on");
        on.setAttribute("aria-describedby", described);
        on.addEventListener("focus", () => select(r.row));
        on.addEventListener("change", () => {
          change(r.row, on.checked ? Math.max(r.lowest, Math.min(r.highest, Number(input.value))) : r.off);
        });
        control.append(on);
      }
      input.addEventListener("input", () => change(r.row, Number(input.value)));
      r.show = (value) => {
        const isOff = value === r.off;
        if (r.off !== null) {
          control.firstChild.checked = !isOff;
          input.disabled = isOff;
        }
        if (!isOff) input.value = value;
        number.value = valueText(r, value);
        if (r.unit) input.setAttribute("aria-valuetext", number.value + (isOff ? "" : " " + r.unit));
      };
      control.append(input, number);
    }
    input.id = id;
    input.setAttribute("aria-describedby", described);
    input.addEventListener("focus", () => select(r.row));
    if (!control.contains(input)) control.append(input);
    box.append(label, control, accepted, description);
    box.addEventListener("click", () => select(r.row));
    rowsBox.append(box);
    r.box = box;
  }
  seedField.addEventListener("focus", () => seedField.select());
  // Enter in the seed field submits nothing (in the script: the page's
  // policy runs no handler written in the markup).
  document.getElementById("controls").addEventListener("submit", (event) => event.preventDefault());

  // The address: every value of the parameter file, the fields beyond it
  // where they are not at their default (EbN0 when it is on), and the seed.
  function stateText() {
    const parts = [];
    for (const r of rows) {
      const value = M._psk_value(r.row);
      if (r.inFile || value !== r.start) parts.push(r.name + "=" + valueText(r, value));
    }
    for (const f of features) if (f.address) parts.push(...f.address());
    parts.push("seed=" + seed());
    return parts.join("&");
  }
  function clockSeed() {
    return Math.floor(Date.now() / 1000) >>> 0;
  }
  function parseSeed(value) {
    return /^[0-9]{1,10}$/.test(value) && Number(value) <= highestSeed ? Number(value) : null;
  }
  // Sets the values the address names, the others to the sample file's;
  // says what it could not take.
  function loadAddress(address) {
    const problems = [];
    let moreProblems = 0;
    const note = (line) => {
      if (problems.length < mostNotes) problems.push(line);
      else ++moreProblems;
    };
    for (const r of rows) M._psk_set_value(r.row, r.start);
    for (const f of features) if (f.reset) f.reset();
    let seedGiven = null;
    for (const part of address.replace(/^#/, "").split("&")) {
      if (part === "") continue;
      let name = part, value = "";
      const at = part.indexOf("=");
      if (at >= 0) { name = part.slice(0, at); value = part.slice(at + 1); }
      try { name = decodeURIComponent(name); value = decodeURIComponent(value); } catch (e) { /* kept as written */ }
      const r = rowByName.get(name);
      if (name === "seed") {
        const parsed = parseSeed(value);
        if (parsed === null) {
          seedGiven = clockSeed();
          note(`seed=${shown(value)} is not accepted (0 to ${highestSeed}): using ${seedGiven}`);
        } else {
          seedGiven = parsed;
        }
      } else if (r) {
        // The bytes and their length: a NUL in the value is part of it.
        const bytes = new TextEncoder().encode(value.slice(0, longestModuleText + 1));
        const parsed = bytes.length > longestModuleText ? notAccepted
          : M.ccall("psk_parse_value", "number", ["number", "array", "number"], [r.row, bytes, bytes.length]);
        const given = new Map(rows.map((other) => [other.row, M._psk_value(other.row)]));
        M._psk_set_value(r.row, parsed === notAccepted ? r.start : parsed);
        if (parsed === notAccepted) note(`${name}=${shown(value)} is not accepted (${r.accepted}): using ${valueText(r, r.start)}`);
        // EbN0 and EsN0 set one noise: the later one turned on turns the
        // earlier off, which the note says.
        for (const other of rows)
          if (other.row !== r.row && M._psk_value(other.row) !== given.get(other.row))
            note(`${other.name} and ${name} both set the ${r.quantity}: using ${name}=${valueText(r, M._psk_value(r.row))}`);
      } else if (features.some((f) => f.take && f.take(name, value, note))) {
        // the feature's own part
      } else {
        note(`${shown(name)} is no value of the picture: left out`);
      }
    }
    M._psk_set_seed(seedGiven === null ? clockSeed() : seedGiven);
    if (moreProblems > 0) problems.push(`and ${moreProblems} more`);
    showNotes(problems);
  }
  function showNotes(lines) {
    notes.replaceChildren();
    for (const line of lines) {
      const p = document.createElement("p");
      p.textContent = line;
      notes.append(p);
    }
  }

  // The picture, its controls and the address after every change.
  let lastFrameMs = 0;
  function redraw() {
    const started = performance.now();
    M._psk_draw();
    paint(started);
  }
  function paint(started) {
    const bytes = new Uint8ClampedArray(M.HEAPU8.buffer, M._psk_rgba(), width * height * 4);
    context.putImageData(new ImageData(bytes, width, height), 0, 0);
    lastFrameMs = performance.now() - started;
    show();
  }
  // The module runs and draws what a key changes.
  function applyKey(key) {
    const started = performance.now();
    const action = M._psk_key(key);
    if (action === newRun) paint(started);
    else showSelection();
    for (const f of features) if (f.afterKey) f.afterKey(key, action);
  }
  function show() {
    for (const r of rows) r.show(M._psk_value(r.row));
    for (const f of features) if (f.show) f.show();
    showSelection();
    if (document.activeElement !== seedField || parseSeed(seedField.value) !== seed()) seedField.value = String(seed());
    seedField.removeAttribute("aria-invalid");
    seedNote.hidden = true;
    const state = stateText();
    if (location.hash !== "#" + state) history.replaceState(null, "", "#" + state);
    const marks = M._psk_error_marks();
    canvas.setAttribute("aria-label", "Picture of the run " + state.replaceAll("&", ", ").replaceAll("=", " ") +
                        `: ${marks} error mark${marks === 1 ? "" : "s"}`);
    for (const after of page.shown) after();
  }
  function showSelection() {
    const selected = M._psk_selected();
    for (const r of rows) {
      r.box.classList.toggle("selected", r.row === selected);
      if (r.row === selected) r.box.setAttribute("aria-current", "true");
      else r.box.removeAttribute("aria-current");
    }
  }
  function select(row) {
    M._psk_select(row);
    showSelection();
  }
  function change(row, value) {
    select(row);
    if (M._psk_set_value(row, value) === 1) redraw();
    else show();
  }

  seedField.addEventListener("input", () => {
    const parsed = parseSeed(seedField.value.trim());
    if (parsed === null) {
      seedField.setAttribute("aria-invalid", "true");
      seedNote.textContent = `${shown(seedField.value)} is no seed: a whole number from 0 to ${highestSeed}; ` +
                             `the picture keeps seed ${seed()}`;
      seedNote.hidden = false;
      return;
    }
    M._psk_set_seed(parsed);
    redraw();
  });
  seedField.addEventListener("change", () => {
    seedField.value = String(seed());
    seedField.removeAttribute("aria-invalid");
    seedNote.hidden = true;
  });
  document.getElementById("new-seed").addEventListener("click", () => applyKey(keyCodes[" "]));

  // The window's keys, where no control takes them itself.
  document.addEventListener("keydown", (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const target = event.target;
    if (target !== canvas && target.closest("input, select, button, textarea, a")) return;
    const key = keyCodes[event.key];
    if (key === undefined) return;
    event.preventDefault();
    applyKey(key);
  });

  window.addEventListener("hashchange", () => {
    if (location.hash === "#" + stateText()) return;
    loadAddress(location.hash);
    redraw();
  });

  // Whole-number scales of the picture in device pixels, as wide as fits.
  const box = document.getElementById("picture-box");
  function fitPicture() {
    const ratio = window.devicePixelRatio || 1;
    // Beside the controls where the picture fits at one device pixel a
    // picture pixel or more, above them otherwise.
    const room = document.documentElement.clientWidth - 24;
    const controls = 372;
    const space = (room - controls) * ratio >= width ? room - controls : room;
    const scale = Math.floor(Math.min(space * ratio / width, 3 * ratio));
    const cssWidth = scale >= 1 ? (width * scale) / ratio : space;
    canvas.style.width = cssWidth + "px";
    canvas.style.height = (cssWidth * height) / width + "px";
    box.style.width = cssWidth + "px";
  }
  window.addEventListener("resize", fitPicture);
  fitPicture();

  // Getting things out: the picture, the parameter file, the error rate.
  function download(blob, name) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }
  function pictureName() {
    return "PSK1207m_" + stateText().replaceAll("&", "_").replaceAll("=", "") + ".png";
  }
  // The program's PNG of the picture: its palette, pixels and text entries
  // from the module, the rows compressed by the browser's own deflate.
  // A bit at a time: a picture's chunks are a few kB.
  function crc32(bytes) {
    let c = -1;
    for (const byte of bytes) {
      c ^= byte;
      for (let k = 0; k < 8; ++k) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
    }
    return ~c >>> 0;
  }
  const u32 = (n) => [n >>> 24, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
  // Length, type, data, and the CRC of type and data.
  function chunk(type, data) {
    const out = new Uint8Array(12 + data.length);
    out.set(u32(data.length));
    for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    out.set(u32(crc32(out.subarray(4, 8 + data.length))), 8 + data.length);
    return out;
  }
  // The entries are ASCII, whose UTF-8 is tEXt's Latin-1.
  const encoder = new TextEncoder();
  async function picturePng() {
    // 4 bits a pixel of a palette image (colour type 3), deflate, no interlace.
    const header = Uint8Array.of(...u32(width), ...u32(height), 4, 3, 0, 0, 0);
    const parts = M._psk_png_parts(), rowBytes = height * (1 + width / 2);
    const palette = M.HEAPU8.slice(parts, parts + 48);
    const rows = M.HEAPU8.slice(parts + 48, parts + 48 + rowBytes);
    const entries = text(M._psk_picture_text()).split("\n").filter((line) => line)
      .map((line) => chunk("tEXt", encoder.encode(line.replace("\t", "\0"))));
    const deflated = new Blob([rows]).stream().pipeThrough(new CompressionStream("deflate"));
    const compressed = new Uint8Array(await new Response(deflated).arrayBuffer());
    const signature = Uint8Array.of(137, 80, 78, 71, 13, 10, 26, 10);
    return new Blob([signature, chunk("IHDR", header), chunk("PLTE", palette), ...entries,
                     chunk("IDAT", compressed), chunk("IEND", [])], { type: "image/png" });
  }
  document.getElementById("save-picture").addEventListener("click", async () => {
    const name = pictureName();
    download(await picturePng(), name);
  });
  document.getElementById("parameter-file").addEventListener("click", () => {
    const start = M._psk_parameter_file();
    const bytes = M.HEAPU8.slice(start, start + M._psk_text_size());
    download(new Blob([bytes], { type: "text/plain" }), "PSK1207m.txt");
  });

  const countButton = document.getElementById("count");
  const progress = document.getElementById("count-progress");
  const result = document.getElementById("count-result");
  let worker = null, jobs = 0, countedState = "";
  function makeWorker() {
    const source = document.getElementById("psk-module").textContent + "\n" +
                   document.getElementById("psk-worker").textContent;
    return new Worker(URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
  }
  countButton.addEventListener("click", () => {
    if (!worker) {
      worker = makeWorker();
      worker.onmessage = counted;
      worker.onerror = (event) => {
        event.preventDefault();
        countButton.disabled = false;
        progress.hidden = true;
        result.textContent = "the count could not run: " + (event.message || "the worker failed");
        worker = null;
      };
    }
    const job = { id: ++jobs, runs: Number(document.getElementById("runs").value), seed: seed(),
                  values: rows.map((r) => M._psk_value(r.row)), decision: M._psk_decision(),
                  module: compiled };
    countedState = stateText();
    countButton.disabled = true;
    progress.hidden = false;
    progress.value = 0;
    result.textContent = `counting ${job.runs} runs from seed ${job.seed}…`;
    worker.postMessage(job);
  });
  function counted(event) {
    const report = event.data;
    progress.value = report.done / report.runs;
    if (!report.finished) return;
    countButton.disabled = false;
    progress.hidden = true;
    // Undecided symbols count as errors, as in the sweep's table.
    M._psk_rate(report.runs, report.symbols, report.decided, report.errors, report.squares);
    const rate = `error rate ${text(M._psk_rate_text(0))}, 95 % interval ${text(M._psk_rate_text(1))} to ${text(M._psk_rate_text(2))}`;
    result.textContent = `${report.runs} runs: ${report.decided} decided, ` +
                         `${report.symbols - report.decided} undecided, ${report.errors} errors, ${rate} ` +
                         `(${Math.round(report.runs / report.seconds)} runs/s)`;
    result.title = "counted for #" + countedState;
    result.dataset.decided = report.decided;
    result.dataset.errors = report.errors;
    result.dataset.runsPerSecond = report.runs / report.seconds;
  }

  // And for the counts' features: the values of the fields and the
  // decision rule by name as the address writes them, now and at the
  // page's start, the runs asked for, and a worker of the count's script.
  const decisionName = (rule) => text(M._psk_decision_name(rule));
  Object.assign(page, {
    text, keyCodes, number, shownText: shown, applyKey, redraw, showNotes,
    compiled, rows, rowByName, seed, stateText, makeWorker,
    values: () => new Map([...rows.map((r) => [r.name, valueText(r, M._psk_value(r.row))]),
                           ["decision", decisionName(M._psk_decision())]]),
    starts: new Map([...rows.map((r) => [r.name, valueText(r, r.start)]), ["decision", decisionName(0)]]),
    runs: () => Number(document.getElementById("runs").value),
  });
  for (const feature of self.pskFeatures || []) {
    const hooks = feature(page);
    if (hooks) features.push(hooks);
  }
  loadAddress(location.hash);
  redraw();
  canvas.focus();
  // For the tests and the benchmark: how long the last frame took.
  window.psk1207mPage = { frameMs: () => lastFrameMs, ready: true };
})();
