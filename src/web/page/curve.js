// "Sweep Eb/N0": the error rate of the values on screen against Eb/N0
// under the page's decision rule, counted in a worker of its own (the
// count's worker script) as `psk1207m sweep --vary EbN0=RANGE` counts it,
// drawn as an SVG with a logarithmic rate axis, the table's 95 % intervals
// as error bars, its theory columns as lines and the Eb/N0 on screen
// marked. A point opens the picture of its first run with a wrong decision.
(self.pskFeatures = self.pskFeatures || []).push((page) => {
  const svgNs = "http://www.w3.org/2000/svg";
  const make = (tag, attributes = {}, text = "") => {
    const element = document.createElementNS(svgNs, tag);
    for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, value);
    if (text) element.textContent = text;
    return element;
  };
  const html = (tag, properties = {}) => Object.assign(document.createElement(tag), properties);
  const number = (id, value, label) => {
    const input = html("input", { id, value, type: "text", inputMode: "decimal", size: 4 });
    input.setAttribute("aria-label", label);
    return input;
  };

  const box = html("section", { className: "curve", id: "curve" });
  box.setAttribute("aria-label", "Error rate against Eb/N0");
  const controls = html("div", { className: "curve-controls" });
  const sweep = html("button", { type: "button", id: "curve-sweep", textContent: "Sweep Eb/N0" });
  const from = number("curve-from", "0", "Eb/N0 from, dB"), to = number("curve-to", "12", "Eb/N0 to, dB");
  const step = number("curve-step", "1", "Eb/N0 step, dB");
  const cancel = html("button", { type: "button", id: "curve-cancel", textContent: "Cancel", hidden: true });
  const progress = html("progress", { id: "curve-progress", max: 1, value: 0, hidden: true });
  progress.setAttribute("aria-label", "Runs of the curve counted");
  const status = html("output", { id: "curve-status" });
  controls.append(sweep, " Eb/N0 ", from, " to ", to, " dB, step ", step, " ", cancel, progress, status);
  const plot = make("svg", { id: "curve-plot", viewBox: "0 0 640 360", role: "group" });
  plot.setAttribute("aria-label", "Error rate against Eb/N0");
  const command = html("p", { className: "curve-command" });
  const commandText = html("code", { id: "curve-command" });
  command.append("The same sweep: ", commandText);
  const drawn = html("div", { hidden: true });
  drawn.append(plot, command);
  box.append(controls, drawn);
  document.querySelector(".actions").after(box);
  // What the curve was counted for, beside it from the first sweep on
  // (stale.js), whatever order the features start in.
  let started = null;

  let worker = null, jobs = 0, curve = null;
  function stop() {
    if (worker) worker.terminate();
    worker = null;
    sweep.disabled = false;
    cancel.hidden = progress.hidden = true;
  }
  cancel.addEventListener("click", () => {
    stop();
    status.textContent = "cancelled";
    box.dataset.state = "cancelled";
  });
  sweep.addEventListener("click", () => {
    stop();
    const values = page.values();
    const job = { id: ++jobs, curve: true, runs: page.runs(), seed: page.seed(), module: page.compiled,
                  values: page.rows.map((r) => page.M._psk_value(r.row)),
                  range: `${from.value.trim()}..${to.value.trim()}:${step.value.trim()}`,
                  decision: page.M._psk_decision() };
    curve = { values, job, rows: [] };
    plot.replaceChildren();
    commandText.textContent = commandLine(values, job);
    started = started || page.track(plot, controls, ["EbN0", "EsN0"]);
    started();
    worker = page.makeWorker();
    worker.onmessage = (event) => report(job.id, event.data);
    worker.onerror = (event) => {
      event.preventDefault();
      stop();
      status.textContent = "the curve could not run: " + (event.message || "the worker failed");
    };
    sweep.disabled = true;
    cancel.hidden = progress.hidden = false;
    drawn.hidden = false;
    box.dataset.state = "counting";
    progress.value = 0;
    status.textContent = `counting ${job.runs} runs a point from seed ${job.seed}…`;
    worker.postMessage(job);
  });
  // The command line that writes the same table, with the fields not at
  // the sample file's values set.
  function commandLine(values, job) {
    const parts = ["psk1207m", "sweep"];
    for (const [name, value] of values)
      if (page.rowByName.has(name) && name !== "EbN0" && name !== "EsN0" && value !== page.starts.get(name))
        parts.push(`--set ${name}=${value}`);
    parts.push(`--vary EbN0=${job.range}`, `--runs ${job.runs}`, `--seed ${job.seed}`,
               `--decision ${values.get("decision")}`);
    return parts.join(" ");
  }
  function report(id, message) {
    if (id !== jobs) return;
    if (message.problem) {
      stop();
      status.textContent = message.problem;
      box.dataset.state = "refused";
      return;
    }
    progress.value = message.done / message.runs;
    if (message.rows) {
      // Each row's cells by column name, numbers where a cell holds one;
      // the tests read them from the section too.
      curve.rows = message.rows.map((text) => Object.fromEntries(text.split("\n").map((line) => {
        const at = line.indexOf("="), name = line.slice(0, at), value = line.slice(at + 1);
        if (name === "seeds") return [name, value ? value.split(" ").map(Number) : []];
        return [name, value === "" ? null : Number(value)];
      })));
      box.dataset.rows = JSON.stringify(curve.rows);
      draw();
    }
    if (message.finished) {
      stop();
      status.textContent = `${curve.job.runs} runs a point, ${curve.rows.length} points, ` +
                           `decision ${curve.values.get("decision")}`;
      box.dataset.state = "done";
    }
  }
  // The plot area and the rate axis, in decades.
  const left = 62, right = 620, top = 14, bottom = 318;
  function draw() {
    plot.replaceChildren();
    const rows = curve.rows, nearest = curve.values.get("decision") === "nearest";
    const series = [{ rate: "error_rate", low: "error_rate_low", high: "error_rate_high", theory: "theory",
                      errors: "errors", name: "symbol error rate", colour: "#0072b2" }];
    if (nearest) series.push({ rate: "bit_error_rate", low: "bit_error_rate_low", high: "bit_error_rate_high",
                               theory: "bit_theory", errors: "bit_errors", name: "bit error rate", colour: "#d55e00" });
    const shown = [];
    for (const row of rows)
      for (const s of series) for (const column of [s.rate, s.high, s.theory, "theory_approx"])
        if (row[column] > 0) shown.push(row[column]);
    const lowest = Math.max(-8, Math.min(-1, Math.floor(Math.log10(Math.min(...shown, 0.1)))));
    const x0 = Math.min(...rows.map((row) => row.EbN0)), x1 = Math.max(...rows.map((row) => row.EbN0), x0 + 1);
    const xAt = (db) => left + ((db - x0) / (x1 - x0)) * (right - left);
    const yAt = (rate) => (rate > 0 ? top + (Math.log10(rate) / lowest) * (bottom - top) : bottom);
    // Grid, decades and the axes' numbers.
    for (let decade = 0; decade >= lowest; --decade) {
      const y = yAt(10 ** decade);
      const label = make("text", { x: left - 6, y: y + 4, "text-anchor": "end" }, decade === 0 ? "1" : "10");
      if (decade < 0) label.append(make("tspan", { dy: -6, "font-size": "9" }, "−" + -decade));
      plot.append(make("line", { x1: left, x2: right, y1: y, y2: y, class: "grid" }), label);
    }
    const xStep = Math.max(1, Math.ceil((x1 - x0) / 12));
    for (let db = Math.ceil(x0); db <= x1; db += xStep)
      plot.append(make("line", { x1: xAt(db), x2: xAt(db), y1: top, y2: bottom, class: "grid" }),
                  make("text", { x: xAt(db), y: bottom + 16, "text-anchor": "middle" }, String(db)));
    plot.append(make("rect", { x: left, y: top, width: right - left, height: bottom - top, class: "frame" }),
                make("text", { x: (left + right) / 2, y: bottom + 36, "text-anchor": "middle" }, "Eb/N0 (dB)"));
    // The Eb/N0 on screen.
    const now = page.values(), ebn0 = now.get("EbN0"), esn0 = now.get("EsN0");
    const levels = Number(now.get("PhaseLevels"));
    const at = ebn0 !== "off" ? Number(ebn0) : esn0 !== "off" ? Number(esn0) - 10 * Math.log10(Math.log2(levels)) : null;
    if (at !== null && at >= x0 && at <= x1)
      plot.append(make("line", { x1: xAt(at), x2: xAt(at), y1: top, y2: bottom, class: "now", id: "curve-now" }),
                  make("text", { x: xAt(at) + 4, y: top + 12 }, `on screen: ${at.toFixed(1)} dB`));
    series.forEach((s, index) => {
      const theory = (column, dash) => {
        const points = rows.filter((row) => row[column] > 0).map((row) => `${xAt(row.EbN0)},${yAt(row[column])}`);
        if (points.length > 1)
          plot.append(make("polyline", { points: points.join(" "), stroke: s.colour, "stroke-dasharray": dash,
                                         class: "theory" }));
      };
      theory(s.theory, "6 4");
      if (index === 0) theory("theory_approx", "2 3");
      plot.append(make("polyline", { points: rows.filter((row) => row[s.rate] > 0)
        .map((row) => `${xAt(row.EbN0)},${yAt(row[s.rate])}`).join(" "), stroke: s.colour, class: "measured" }));
      rows.forEach((row) => {
        if (row[s.rate] === null) return;
        const x = xAt(row.EbN0), seeds = row.seeds;
        const mark = make("g", { class: "point", tabindex: 0, role: "button", "data-rate": row[s.rate] });
        mark.append(make("line", { x1: x, x2: x, y1: yAt(row[s.low]), y2: yAt(row[s.high]), stroke: s.colour }));
        const y = yAt(row[s.rate] > 0 ? row[s.rate] : row[s.high]);
        // A point without failures: a triangle down from its upper bound.
        mark.append(row[s.rate] > 0 ? make("circle", { cx: x, cy: y, r: 4, fill: s.colour })
          : make("path", { d: `M${x - 5},${y - 4}h10l-5,8z`, fill: s.colour }));
        const theoryText = row[s.theory] !== null ? `, theory ${row[s.theory]}` : "";
        const label = `Eb/N0 ${row.EbN0} dB: ${s.name} ${row[s.rate]} (${row[s.low]} to ${row[s.high]})${theoryText}, ` +
          `${row[s.errors]} ${s.errors.replace("_", " ")} in ${row.runs} runs; ` +
          (seeds.length ? `opens the run of seed ${seeds[0]}, which erred` : "no run erred");
        mark.setAttribute("aria-label", label);
        mark.append(make("title", {}, label));
        const open = () => {
          if (!seeds.length) return;
          const state = [...curve.values].filter(([name, value]) => name !== "EbN0" && name !== "EsN0" &&
            (value !== page.starts.get(name) || page.rowByName.get(name)?.inFile)).map(([n, v]) => `${n}=${v}`);
          location.hash = [...state, `EbN0=${row.EbN0}`, `seed=${seeds[0]}`].join("&");
        };
        mark.addEventListener("click", open);
        mark.addEventListener("keydown", (event) => {
          if (event.key === "Enter" || event.key === " ") { event.preventDefault(); open(); }
        });
        plot.append(mark);
      });
      // The legend in the lower left, which a falling curve leaves free.
      const y = bottom - 12 - 16 * (series.length - 1 - index);
      plot.append(make("line", { x1: left + 10, x2: left + 30, y1: y, y2: y, stroke: s.colour, class: "measured" }),
                  make("text", { x: left + 36, y: y + 4 }, s.name +
                       (rows.some((row) => row[s.theory] !== null) ? ", theory dashed" : "") +
                       (index === 0 && rows.some((row) => row.theory_approx > 0) ? ", approximation dotted" : "")));
    });
  }
  // The marker follows the Eb/N0 on screen.
  page.shown.push(() => { if (curve && curve.rows.length) draw(); });
});
