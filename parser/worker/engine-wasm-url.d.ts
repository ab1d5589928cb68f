// Address of the engine's WebAssembly module, given by the build (see vite.config.ts).
declare module '@varnel/engine-wasm-url' {
  const url: string;
  export default url;
}
