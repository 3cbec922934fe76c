// The page's way from a rate to the runs that erred, as the window's E and
// D: "Next error" (E) takes the next seed whose run makes a wrong decision
// under the current values, and the decision rule (D steps it) chooses
// whose errors the picture marks and the count counts. The rule is part of
// the address where it is not the picture's own.
"use strict";
(self.pskFeatures = self.pskFeatures || []).push((page) => {
  const { M, text, keyCodes, number } = page;
  const nextError = number("NextError"), nextDecision = number("NextDecision");
  const noError = number("NoError");
  const names = [];
  for (let rule = 0; text(M._psk_decision_name(rule)) !== ""; ++rule) names.push(text(M._psk_decision_name(rule)));
  keyCodes.e = keyCodes.E = nextError;
  keyCodes.d = keyCodes.D = nextDecision;

  const row = document.createElement("div");
  row.className = "row";
  row.id = "decision-row";
  const label = Object.assign(document.createElement("label"), { htmlFor: "decision", textContent: "decision" });
  const control = Object.assign(document.createElement("span"), { className: "control" });
  const choice = Object.assign(document.createElement("select"), { id: "decision" });
  names.forEach((name, rule) => choice.append(Object.assign(document.createElement("option"),
    { value: String(rule), textContent: name })));
  const button = Object.assign(document.createElement("button"),
    { type: "button", id: "next-error", textContent: "Next error" });
  const accepted = Object.assign(document.createElement("span"), {
    className: "accepted", id: "decision-accepted",
    textContent: "the rule the error marks follow (D); Next error (E): the next seed whose run errs, " +
                 `within ${M._psk_error_search_seeds()} seeds`,
  });
  choice.setAttribute("aria-describedby", accepted.id);
  button.setAttribute("aria-describedby", accepted.id);
  control.append(choice, button);
  row.append(label, control, accepted);
  document.getElementById("seed-row").after(row);

  choice.addEventListener("change", () => {
    M._psk_set_decision(Number(choice.value));
    page.redraw();
  });
  button.addEventListener("click", () => page.applyKey(nextError));

  return {
    // What follows a key: the note of an E that found no seed.
    afterKey(key, action) {
      if (key === nextError) page.showNotes(action === noError ? [text(M._psk_no_error_text())] : []);
    },
    show() { choice.value = String(M._psk_decision()); },
    address() { return M._psk_decision() === 0 ? [] : ["decision=" + names[M._psk_decision()]]; },
    reset() { M._psk_set_decision(0); },
    // A part of the address that is the rule's; a name not a rule's is noted.
    take(name, value, note) {
      if (name !== "decision") return false;
      const rule = names.indexOf(value);
      if (rule >= 0) M._psk_set_decision(rule);
      else note(`decision=${page.shownText(value)} is not accepted (${names.slice(0, -1).join(", ")} or ` +
                `${names[names.length - 1]}): using ${names[0]}`);
      return true;
    },
  };
});
