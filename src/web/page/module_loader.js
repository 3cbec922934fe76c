// The module's WebAssembly is in the page as base64 of its gzip (the
// script element psk-wasm, which is no script): the page inflates it with
// the browser's own DecompressionStream and compiles it once, off its
// thread, and the error count's worker is handed the compiled module.
// Each makes its own instance of it with pskModule().
async function pskCompile() {
  const packed = Uint8Array.from(atob(document.getElementById("psk-wasm").textContent), (c) => c.charCodeAt(0));
  const inflated = new Blob([packed]).stream().pipeThrough(new DecompressionStream("gzip"));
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
