// What the web view's browser tests share: ports, waiting, a proxy that
// can stall or cut the pages' connections, the station and the browser.
import { spawn } from 'node:child_process';
import net from 'node:net';
import path from 'node:path';
import { chromium } from 'playwright-core';

export function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

export async function until(what, check, limitMs = 20000) {
  const end = Date.now() + limitMs;
  for (;;) {
    const got = await check();
    if (got) return got;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Between the browser and the station: cut drops every connection and
// refuses new ones, stall keeps them open but lets nothing through.
export class Proxy {
  constructor(target) {
    this.target = target;
    this.pairs = new Set();
    this.cut = false;
    this.stalled = false;
    this.server = net.createServer((client) => {
      if (this.cut) return client.destroy();
      const station = net.connect(target, '127.0.0.1');
      const pair = { client, station };
      this.pairs.add(pair);
      const forward = (from, to) => from.on('data', (b) => { if (!this.stalled) to.write(b); });
      forward(client, station);
      forward(station, client);
      const end = () => { client.destroy(); station.destroy(); this.pairs.delete(pair); };
      client.on('close', end); station.on('close', end);
      client.on('error', end); station.on('error', end);
    });
  }
  listen() {
    return new Promise((r) => this.server.listen(0, '127.0.0.1', () => r(this.server.address().port)));
  }
  drop() {
    this.cut = true;
    for (const p of this.pairs) { p.client.destroy(); p.station.destroy(); }
  }
}


// The station on `project`, its state under `dir`, once it listens on `port`.
export async function startStation(hmi, project, dir, port) {
  const env = { ...process.env, QT_QPA_PLATFORM: 'offscreen', XDG_STATE_HOME: path.join(dir, 'state'),
    ASAN_OPTIONS: 'detect_leaks=0' };
  delete env.DISPLAY; delete env.WAYLAND_DISPLAY;
  const station = spawn(hmi, [project], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  station.stderr.on('data', (b) => { stderr += b; });
  const exited = new Promise((r) => station.on('exit', r));
  await until('the station to listen', () => new Promise((r) => {
    const s = net.connect(port, '127.0.0.1', () => { s.destroy(); r(true); });
    s.on('error', () => r(false));
  }), 120000).catch((e) => { throw new Error(e.message + '\n' + stderr); });
  return {
    stderr: () => stderr,
    async stop() {
      station.kill('SIGTERM');
      await exited;
    },
  };
}

// Debian's Chromium, headless, with a new profile of its own (Chromium's --user-data-dir).
export async function openBrowser(dir) {
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launchPersistentContext(path.join(dir, 'chromium'),
    { executablePath: '/usr/bin/chromium', args, headless: true });
}
