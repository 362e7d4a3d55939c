// The keys of the on-screen keypad for each step of the English guide (GuideKeys in
// host/common/english_guide.h, by number): each { key, label, title, wide }, key as the
// browser names the keyboard's key, so that a tap types exactly what that key types.
const digits = "1234567890".split("").map((d) => ({ key: d, label: d }));
const backspace = { key: "Backspace", label: "⌫", title: "Backspace: erase the last character" };
const enter = { key: "Enter", label: "Enter", wide: true };

export function keypadKeys(guideKeys, letters) {
  switch (guideKeys) {
    case 1: // a whole number
      return [...digits, backspace, enter];
    case 2: // any number
      return [...digits, { key: "-", label: "−", title: "minus" }, { key: ".", label: "." },
        backspace, enter];
    case 3: // one of two letters
      return [...letters.split("").map((l) => ({ key: l, label: l, wide: true })), backspace,
        enter];
    case 4: // a key wait
      return [{ key: "Enter", label: "Continue", title: "Continue (Enter)", wide: true }];
    case 5: // the live keys while the music plays
      return [
        { key: "+", label: "+", title: "+: longer notes" },
        { key: "-", label: "−", title: "-: shorter notes" },
        { key: "*", label: "*", title: "*: notes back to their first length" },
        ...digits.map((d) => ({ ...d, title: `octave ${d.key}` })),
        { key: "/", label: "/ stop", title: "/: stop the music", wide: true },
      ];
    default:
      return [];
  }
}
