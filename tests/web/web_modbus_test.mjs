// The web view of a station fed by real Modbus PLCs (pymodbus servers of
// the tests): what the PLC holds reaches the page, a stopped PLC is shown
// stale within its poll and timeout, and a value that changed while the
// page's socket was down is there after the reconnect, without a reload.
//
// Run by ctest: node web_modbus_test.mjs HMI DEMO_FOLDER MODBUS_SERVER TAG_MAP
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { freePort, until, Proxy, startStation, openBrowser } from './support.mjs';

const [HMI, DEMO, SERVER, MAP] = process.argv.slice(2);
// Debian's, which has pymodbus.
const PYTHON = '/usr/bin/python3';
const POLL_MS = 100, TIMEOUT_MS = 500;

// A pymodbus server on a port of its own, driven line by line.
class Plc {
  static async start() {
    const p = new Plc();
    p.child = spawn(PYTHON, [SERVER, '--size', '200', '--lifetime', '300'],
      { stdio: ['pipe', 'pipe', 'inherit'] });
    p.lines = readline.createInterface({ input: p.child.stdout });
    p.waiting = [];
    p.lines.on('line', (l) => {
      if (l.startsWith('write ')) return;
      const w = p.waiting.shift();
      if (w) w(l);
    });
    p.port = Number((await p.next()).split(' ')[1]);
    return p;
  }
  next() { return new Promise((r) => this.waiting.push(r)); }
  async say(line) {
    const answer = this.next();
    this.child.stdin.write(line + '\n');
    assert.equal(await answer, 'ok', line);
  }
  async stop() {
    const gone = new Promise((r) => this.child.on('exit', r));
    this.child.stdin.end('quit\n');
    await gone;
  }
}

let dir, station, port, browser, m1, m2;

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvantis-web-modbus-'));
  fs.cpSync(DEMO, path.join(dir, 'demo'), { recursive: true });
  [m1, m2] = [await Plc.start(), await Plc.start()];
  await m1.say('set hr 0 5');
  await m1.say('set hr 10 100 50 60 20 120 10');
  const map = fs.readFileSync(MAP, 'utf8').replace('"port": 1502', `"port": ${m1.port}`)
    .replace('"port": 1503', `"port": ${m2.port}`).replace(/"reconnect_max_ms": \d+/g, '"reconnect_max_ms": 200');
  assert.ok(map.includes(`"port": ${m1.port}`) && map.includes(`"poll_ms": ${POLL_MS}, "timeout_ms": ${TIMEOUT_MS}`),
    'the example map changed');
  fs.writeFileSync(path.join(dir, 'map.json'), map);
  port = await freePort();
  const project = path.join(dir, 'line.json');
  fs.writeFileSync(project, JSON.stringify({
    tree: 'demo/tree',
    machines: [{ designation: 'M1', cams: 20 }, { designation: 'M2', cams: 14 }],
    language: 'en',
    languages: { de: 'demo/languages/de.json', en: 'demo/languages/en.json' },
    plc: { channel_file: 'map.json' },
    web: { listen: `127.0.0.1:${port}` },
  }));
  station = await startStation(HMI, project, dir, port);
  browser = await openBrowser(dir);
});

after(async () => {
  if (browser) await browser.close();
  if (station) await station.stop();
  for (const p of [m1, m2]) if (p) await p.stop();
  fs.rmSync(dir, { recursive: true, force: true });
});

const attr = (page, metric, name) => page.locator(`[data-metric="M1|${metric}"]`).getAttribute(name);

test('the PLC\'s bits and values on the page; stopped, stale within poll and timeout; back, good', async () => {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${port}/`);
  await until('the set value', async () => (await attr(page, 'Set values/1', 'data-v')) === '100');
  assert.equal(await attr(page, 'Set values/1', 'data-q'), '0');
  // Input byte 1 holds 5: bits 0 and 2.
  const bits = [];
  for (let b = 0; b < 4; b++) bits.push(await attr(page, `Inputs/Byte 1/Bit ${b}`, 'data-v'));
  assert.deepEqual(bits, ['true', 'false', 'true', 'false']);
  await m1.say('set hr 0 2');
  await until('bit 1', async () => (await attr(page, 'Inputs/Byte 1/Bit 1', 'data-v')) === 'true');

  await m1.say('down');
  const stoppedAt = Date.now();
  await until('stale', async () => (await attr(page, 'Set values/1', 'data-q')) === '1', 5000);
  const took = Date.now() - stoppedAt;
  // A poll, its timeout, and the page's own time to hear and show it.
  assert.ok(took <= POLL_MS + TIMEOUT_MS + 500, `stale after ${took} ms`);
  assert.equal(await attr(page, 'Inputs/Byte 1/Bit 1', 'data-q'), '1');
  assert.equal(await attr(page, 'Link/Online', 'class'), 'offline');

  await m1.say('up');
  await until('good again', async () => (await attr(page, 'Set values/1', 'data-q')) === '0', 5000);
  await page.close();
});

test('a value that changed at the PLC while the socket was down is shown after the reconnect', async () => {
  const proxy = new Proxy(port);
  const via = await proxy.listen();
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${via}/`);
  await until('live', async () => (await page.locator('#conn').getAttribute('class')).includes('live'));
  await until('the set value', async () => (await attr(page, 'Set values/2', 'data-v')) === '50');
  await page.evaluate(() => { window.notReloaded = true; });

  proxy.drop();
  await until('lost', async () => (await page.locator('#conn').getAttribute('class')).includes('lost'), 1000);
  await m1.say('set hr 11 77');
  // The station hears it while the page cannot.
  await new Promise((r) => setTimeout(r, 5 * POLL_MS));
  assert.equal(await attr(page, 'Set values/2', 'data-v'), '50');
  proxy.cut = false;
  await until('live again', async () => (await page.locator('#conn').getAttribute('class')).includes('live'), 5000);
  assert.equal(await attr(page, 'Set values/2', 'data-v'), '77');
  assert.equal(await attr(page, 'Set values/2', 'data-q'), '0');
  assert.equal(await page.evaluate(() => window.notReloaded), true);
  await page.close();
  proxy.server.close();
});
