// Used by the build when the engine's WebAssembly module was not built: every request then
// fails with a message saying so.
const url = '';
export default url;
