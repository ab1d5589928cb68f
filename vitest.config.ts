import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['{ui,engine,ingest,explore,chat,workspace,settings,content,parser}/**/*.test.ts'],
    environment: 'node',
  },
});
