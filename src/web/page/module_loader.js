// The module's WebAssembly is in the page as its gzip written in 85
// characters, five for every four bytes (pack_wasm.py; the script element
// psk-wasm, which is no script): the page decodes it, inflates it with
// the browser's own DecompressionStream and compiles it once, off its
// thread, and the error count's worker is handed the compiled module.
// Each makes its own instance of it with pskModule().
async function pskCompile() {
  // pack_wasm.py's alphabet, in its order.
  const alphabet = Array.from({ length: 94 }, (_, i) => String.fromCharCode(33 + i))
    .filter((c) => !"\"&'<\\".includes(c)).slice(0, 85);
  const digit = new Uint8Array(128);
  alphabet.forEach((c, i) => { digit[c.charCodeAt(0)] = i; });
  const text = document.getElementById("psk-wasm").textContent;
  const space = text.indexOf(" "), bytes = Number(text.slice(0, space));
  const packed = new DataView(new ArrayBuffer(Math.ceil(bytes / 4) * 4));
  for (let at = space + 1, out = 0; out < packed.byteLength; at += 5, out += 4) {
    let value = 0;
    for (let k = 0; k < 5; ++k) value = value * 85 + digit[text.charCodeAt(at + k)];
    packed.setUint32(out, value);
  }
  const inflated = new Blob([new Uint8Array(packed.buffer, 0, bytes)]).stream().pipeThrough(new DecompressionStream("gzip"));
  return WebAssembly.compile(await new Response(inflated).arrayBuffer());
}
function pskModule(compiled) {
  return PskModule({
    instantiateWasm(imports, receive) {
      const instance = new WebAssembly.Instance(compiled, imports);
      receive(instance);
      return instance.exports;
    },
  });
}
