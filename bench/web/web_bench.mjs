// The web view under load: N pages in Debian's Chromium on one station
// whose simulated line cycles every PACE ms. Prints the station's CPU with
// no page and with N, the change-to-DOM latency (p50/p99), the bytes per
// change and the changes a second each page got.
//
//   node bench/web/web_bench.mjs build/bin/morvantis-hmi build/demo [PAGES] [PACE_MS] [SECONDS]
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { chromium } = await import(path.join(here, '../../tests/web/node_modules/playwright-core/index.mjs'));
const [HMI, DEMO, PAGES = '20', PACE = '10', SECONDS = '10'] = process.argv.slice(2);
const pages = Number(PAGES), seconds = Number(SECONDS);

const port = await new Promise((r) => {
  const s = net.createServer().listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => r(p)); });
});
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvantis-web-bench-'));
fs.cpSync(DEMO, path.join(dir, 'demo'), { recursive: true });
const project = path.join(dir, 'demo', 'line.json');
let text = fs.readFileSync(project, 'utf8');
text = text.replace(/"plc": \{ "simulated": \{[^}]*\} \}/,
  `"plc": { "simulated": { "pace_ms": ${PACE}, "link_drop_every": 0 } }`);
text = text.replace('"tree": "tree",', `"tree": "tree", "web": { "listen": "127.0.0.1:${port}", "max_clients": 100 },`);
fs.writeFileSync(project, text);
const env = { ...process.env, QT_QPA_PLATFORM: 'offscreen', XDG_STATE_HOME: path.join(dir, 'state') };
const station = spawn(HMI, [project], { env, stdio: ['ignore', 'ignore', 'ignore'] });
for (;;) {
  const up = await new Promise((r) => {
    const s = net.connect(port, '127.0.0.1', () => { s.destroy(); r(true); });
    s.on('error', () => r(false));
  });
  if (up) break;
  await new Promise((r) => setTimeout(r, 100));
}
const tick = os.constants ? 100 : 100;  // USER_HZ on Linux
const cpu = () => {
  const f = fs.readFileSync(`/proc/${station.pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(f[11]) + Number(f[12])) / tick;  // utime + stime, seconds
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const load = async (s) => { const c0 = cpu(); await sleep(s * 1000); return (cpu() - c0) / s; };

await sleep(2000);
const idle = await load(seconds);
const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
if (process.getuid() === 0) args.push('--no-sandbox');
const browser = await chromium.launchPersistentContext(path.join(dir, 'chromium'),
  { executablePath: '/usr/bin/chromium', args, headless: true });
const tabs = [];
for (let i = 0; i < pages; i++) {
  const p = await browser.newPage();
  await p.goto(`http://127.0.0.1:${port}/`);
  tabs.push(p);
  // Six requests a page, from one address: the station's limit is 20 a second after a burst.
  await sleep(400);
}
for (const p of tabs) await p.waitForFunction(() => typeof state !== 'undefined' && state.live);
await sleep(1000);
for (const p of tabs) await p.evaluate(() => { state.latencies = []; state.changes = 0; state.bytes = 0; });
const busy = await load(seconds);
const got = [];
for (const p of tabs) got.push(await p.evaluate(() => ({ l: state.latencies, c: state.changes, b: state.bytes })));
await browser.close();
station.kill('SIGTERM');
await new Promise((r) => station.on('exit', r));
fs.rmSync(dir, { recursive: true, force: true });

const all = got.flatMap((g) => g.l).sort((a, b) => a - b);
const q = (x) => all[Math.min(all.length - 1, Math.floor(x * all.length))];
const changes = got.reduce((s, g) => s + g.c, 0), bytes = got.reduce((s, g) => s + g.b, 0);
console.log(JSON.stringify({
  pages, pace_ms: Number(PACE), seconds,
  station_cpu_idle_pct: +(idle * 100).toFixed(1), station_cpu_loaded_pct: +(busy * 100).toFixed(1),
  station_cpu_per_page_pct: +(((busy - idle) * 100) / pages).toFixed(2),
  changes_per_s_per_page: +(changes / pages / seconds).toFixed(0),
  latency_ms_p50: q(0.5), latency_ms_p99: q(0.99), bytes_per_change: +(bytes / changes).toFixed(1),
}));
