// A tiny runner for the end-to-end suites: named steps, a summary, exit code 1 on any failure.
export function createSuite(name) {
  const results = [];
  return {
    async step(title, fn) {
      const started = Date.now();
      try {
        await fn();
        results.push({ title, ok: true });
        console.log(`ok   ${title} (${Date.now() - started} ms)`);
      } catch (error) {
        results.push({ title, ok: false, error });
        console.log(`FAIL ${title}\n     ${String(error?.stack || error).split('\n').join('\n     ')}`);
      }
    },
    skip(title, reason) {
      console.log(`skip ${title}: ${reason}`);
    },
    finish() {
      const failed = results.filter((r) => !r.ok).length;
      console.log(`${name}: ${results.length - failed} passed, ${failed} failed`);
      process.exitCode = failed > 0 ? 1 : 0;
      return failed;
    },
  };
}
