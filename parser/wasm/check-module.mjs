// Fails when the engine module imports anything or lacks one of the entry points the worker calls.
import { readFileSync } from 'node:fs';

const required = [
  'memory',
  '_initialize',
  'vl_alloc',
  'vl_free',
  'vl_release',
  'vl_prepare',
  'vl_parse',
  'vl_set_piece_bytes',
  'vl_set_json_records',
  'vl_json_records',
  'vl_chunk_count',
  'vl_chunk_layout',
  'vl_stats_data',
  'vl_stats_size',
];

const file = process.argv[2];
const module = new WebAssembly.Module(readFileSync(file));
const imports = WebAssembly.Module.imports(module);
const exports = new Set(WebAssembly.Module.exports(module).map((entry) => entry.name));
const missing = required.filter((name) => !exports.has(name));
const problems = [];
if (imports.length > 0) {
  problems.push(`imports: ${imports.map((entry) => `${entry.module}.${entry.name}`).join(', ')}`);
}
if (missing.length > 0) problems.push(`missing exports: ${missing.join(', ')}`);
if (problems.length > 0) {
  console.error(`${file}: ${problems.join('; ')}`);
  process.exit(1);
}
