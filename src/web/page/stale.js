// Stale results: a count or a curve keeps the values it was counted for
// and shows them beside it; the moment a control, a key or the address
// changes one of them, it is marked stale and says which. The seed is not
// among them: a count runs many seeds from it, and the picture of another
// seed belongs to the same link.
(self.pskFeatures = self.pskFeatures || []).push((page) => {
  const tracked = [];
  // Values as the address would write them, only those not at the page's
  // start, so that the note stays short.
  const written = (values) => {
    const parts = [];
    for (const [name, value] of values) if (value !== page.starts.get(name)) parts.push(name + "=" + value);
    return parts.length ? parts.join(", ") + ", the others as in PSK1207m.txt" : "the values of PSK1207m.txt";
  };
  const current = (leftOut) => {
    const values = page.values();
    for (const name of leftOut) values.delete(name);
    return values;
  };
  function update(entry) {
    if (!entry.counted) return;
    const now = current(entry.leftOut);
    const changed = [...now].filter(([name, value]) => entry.counted.get(name) !== value);
    const stale = changed.length > 0;
    entry.result.classList.toggle("stale", stale);
    entry.note.classList.toggle("stale", stale);
    entry.note.dataset.stale = stale;
    entry.note.textContent = stale
      ? `stale: counted for ${written(entry.counted)}; runs from seed ${entry.seed}; changed since: ` +
        changed.map(([name, value]) => `${name} ${entry.counted.get(name)} → ${value}`).join(", ")
      : `for ${written(entry.counted)}; runs from seed ${entry.seed}`;
  }
  // Tracks `result`, with its note (the id of `result` and "-for") after `after`; the values named in
  // `leftOut` are not the result's (the curve's Eb/N0). Gives the function
  // to call when a count of the values on screen starts.
  page.track = (result, after, leftOut = []) => {
    const note = Object.assign(document.createElement("span"), { className: "counted-for", id: result.id + "-for" });
    note.setAttribute("aria-live", "polite");
    after.after(note);
    const entry = { result, note, leftOut, counted: null, seed: 0 };
    tracked.push(entry);
    return () => {
      entry.counted = current(leftOut);
      entry.seed = page.seed();
      update(entry);
    };
  };
  page.shown.push(() => tracked.forEach(update));
  const countResult = document.getElementById("count-result");
  const countStarted = page.track(countResult, countResult);
  document.getElementById("count").addEventListener("click", countStarted);
});
