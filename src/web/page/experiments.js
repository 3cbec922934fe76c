// Guided experiments behind one button: each a question, what to change
// and what to look for, with links that open its state, before and after
// the change, in one click. The build writes experiments.json in here;
// docs/teaching.md is made from the same file.
(self.pskFeatures = self.pskFeatures || []).push(() => {
  const experiments = /*@EXPERIMENTS@*/;
  const html = (tag, properties = {}) => Object.assign(document.createElement(tag), properties);
  const button = html("button", { type: "button", id: "experiments-button", textContent: "Experiments" });
  button.setAttribute("aria-expanded", "false");
  button.setAttribute("aria-controls", "experiments");
  const box = html("section", { className: "experiments", id: "experiments", hidden: true });
  box.setAttribute("aria-label", "Guided experiments");
  const list = html("ol");
  for (const experiment of experiments) {
    const item = html("li");
    const open = (state, textContent) => html("a", { href: "#" + state, textContent, className: "open" });
    item.append(html("strong", { textContent: experiment.title }), " ",
                open(experiment.start, "open"), " · ", open(experiment.then, "after the change"),
                html("p", { className: "ask", textContent: experiment.question }),
                html("p", { textContent: "Change: " + experiment.change }),
                html("p", { textContent: "Look for: " + experiment.look }));
    list.append(item);
  }
  box.append(list);
  document.querySelector(".actions .buttons").append(button);
  document.querySelector(".actions").after(box);
  button.addEventListener("click", () => {
    box.hidden = !box.hidden;
    button.setAttribute("aria-expanded", String(!box.hidden));
  });
});
