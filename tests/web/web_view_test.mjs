// The station's web view in Debian's Chromium, driven by playwright-core,
// against a station running the simulated line; plain HTTP requests for
// what a browser would never send.
//
// Run by ctest: node web_view_test.mjs HMI DEMO_FOLDER
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { freePort, until, Proxy, startStation, openBrowser } from './support.mjs';

const [HMI, DEMO, JOURNAL] = process.argv.slice(2);
const PACE_MS = 100;

function request(port, text) {
  return new Promise((resolve, reject) => {
    const s = net.connect(port, '127.0.0.1', () => s.write(text));
    let got = '';
    // The head is enough; an upgraded socket would stay open.
    s.on('data', (b) => {
      got += b.toString('latin1');
      if (got.includes('\r\n\r\n')) { s.destroy(); resolve(got); }
    });
    s.on('end', () => resolve(got));
    s.on('error', reject);
  });
}
const status = (response) => Number(response.split(' ')[1]);

let dir, station, port, browser;

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvantis-web-'));
  fs.cpSync(DEMO, path.join(dir, 'demo'), { recursive: true });
  port = await freePort();
  const project = path.join(dir, 'demo', 'line.json');
  let text = fs.readFileSync(project, 'utf8');
  text = text.replace(/"plc": \{ "simulated": \{[^}]*\} \}/,
    `"plc": { "simulated": { "pace_ms": ${PACE_MS}, "link_drop_every": 0, "outage_machine": 2, ` +
    '"outage_every": 60, "outage_cycles": 30, "fault_every": 20, "fault_cycles": 10 } }');
  text = text.replace('"tree": "tree",',
    `"tree": "tree", "web": { "listen": "127.0.0.1:${port}", "acknowledge_level": 3 },`);
  assert.ok(text.includes('"web"') && text.includes(`"pace_ms": ${PACE_MS}`), 'the demo project changed');
  fs.writeFileSync(project, text);
  station = await startStation(HMI, project, dir, port);
  browser = await openBrowser(dir);
});

after(async () => {
  if (browser) await browser.close();
  if (station) await station.stop();
  fs.rmSync(dir, { recursive: true, force: true });
});

const cell = (page, machine, metric) => page.locator(`[data-metric="${machine}|${metric}"]`);
const attr = (page, machine, metric, name) => cell(page, machine, metric).getAttribute(name);

test('live bits and values, each with its quality, in the station language', async () => {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${port}/`);
  await until('live', async () => (await page.locator('#conn').getAttribute('class')).includes('live'));
  assert.equal(await page.locator('html').getAttribute('lang'), 'de');
  // The flags' first byte counts the line's cycles: it moves, its bits with it.
  const first = await cell(page, 'M1', 'Flags/Byte 1').getAttribute('data-v');
  await until('the cycle counter to move', async () =>
    (await attr(page, 'M1', 'Flags/Byte 1', 'data-v')) !== first);
  const byte = Number(await attr(page, 'M1', 'Flags/Byte 1', 'data-v'));
  assert.ok(Number.isInteger(byte));
  for (const metric of ['Flags/Byte 1/Bit 0', 'Set values/1', 'Cams/1', 'Inputs/Byte 1/Bit 3']) {
    const q = await attr(page, 'M1', metric, 'data-q');
    assert.ok(['0', '1', '2', '3'].includes(q), metric + ' shows its quality: ' + q);
  }
  assert.equal(await attr(page, 'M1', 'Set values/1', 'data-v'), '100');
  assert.equal(await attr(page, 'M1', 'Set values/1', 'data-q'), '0');
  await page.selectOption('#lang', 'ar');
  assert.equal(await page.locator('html').getAttribute('dir'), 'rtl');
  await page.close();
});

test('a PLC that drops out shows stale within a poll', async () => {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${port}/`);
  // Machine 2 is offline 30 of every 60 cycles.
  await until('M2 offline', async () => (await attr(page, 'M2', 'Link/Online', 'class')) === 'offline');
  await until('M2 stale', async () => (await attr(page, 'M2', 'Set values/1', 'data-q')) === '1', 2 * PACE_MS + 1000);
  assert.equal(await attr(page, 'M2', 'Inputs/Byte 1/Bit 0', 'data-q'), '1');
  assert.equal(await attr(page, 'M1', 'Set values/1', 'data-q'), '0');
  // The station's event list has the link lost.
  await until('the link in the event list', async () =>
    (await page.locator('#events tr').allTextContents()).some((t) => t.includes('M2')));
  await until('M2 online', async () => (await attr(page, 'M2', 'Link/Online', 'class')) === 'online');
  await until('M2 good', async () => (await attr(page, 'M2', 'Set values/1', 'data-q')) === '0', 2 * PACE_MS + 1000);
  await page.close();
});

test('a lost socket marks everything stale at once; the reconnect shows what changed meanwhile', async () => {
  const proxy = new Proxy(port);
  const via = await proxy.listen();
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${via}/`);
  await until('live', async () => (await page.locator('#conn').getAttribute('class')).includes('live'));
  await page.evaluate(() => { window.notReloaded = true; });

  // Silence on an open socket: stale within a second, said in the banner.
  proxy.stalled = true;
  const stalledAt = Date.now();
  const before = await attr(page, 'M1', 'Flags/Byte 1', 'data-v');
  await until('stale', async () => (await page.locator('#conn').getAttribute('class')).includes('lost'), 1000);
  assert.ok(Date.now() - stalledAt <= 1000);
  assert.equal(await attr(page, 'M1', 'Flags/Byte 1', 'data-q'), '1');
  assert.equal(await attr(page, 'M1', 'Set values/1', 'data-q'), '1');
  assert.notEqual(await page.locator('#conn').textContent(), '');

  // Dropped while the line goes on.
  proxy.drop();
  await new Promise((r) => setTimeout(r, 10 * PACE_MS));
  assert.equal(await attr(page, 'M1', 'Flags/Byte 1', 'data-v'), before);
  proxy.cut = false;
  proxy.stalled = false;
  await until('live again', async () => (await page.locator('#conn').getAttribute('class')).includes('live'), 5000);
  assert.notEqual(await attr(page, 'M1', 'Flags/Byte 1', 'data-v'), before);
  assert.equal(await attr(page, 'M1', 'Set values/1', 'data-q'), '0');
  assert.equal(await page.evaluate(() => window.notReloaded), true);
  await page.close();
  proxy.server.close();
});

test('the pages are locked down: headers, read-only, origin, limits', async () => {
  const page = await browser.newPage();
  const response = await page.goto(`http://127.0.0.1:${port}/`);
  const csp = response.headers()['content-security-policy'];
  assert.match(csp, /script-src 'self'/);
  assert.doesNotMatch(csp, /unsafe-inline|unsafe-eval/);
  assert.equal(response.headers()['x-content-type-options'], 'nosniff');
  assert.match(response.headers()['x-frame-options'], /DENY/);
  await page.close();

  const host = `Host: 127.0.0.1:${port}\r\n`;
  const ws = 'Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n' +
    'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n';
  const cases = [
    ['a POST without an origin', `POST / HTTP/1.1\r\n${host}Content-Length: 0\r\n\r\n`, 403],
    ['a PUT', `PUT / HTTP/1.1\r\n${host}Content-Length: 0\r\n\r\n`, 405],
    ['a cross-site WebSocket', `GET /live HTTP/1.1\r\n${host}${ws}Origin: http://evil.example\r\n\r\n`, 403],
    ['a WebSocket without an origin', `GET /live HTTP/1.1\r\n${host}${ws}\r\n`, 403],
    ['an oversized body', `POST / HTTP/1.1\r\n${host}Content-Length: 100000\r\n\r\n`, 413],
    ['a chunked body', `POST / HTTP/1.1\r\n${host}Transfer-Encoding: chunked\r\n\r\n`, 411],
    ['an oversized head', `GET / HTTP/1.1\r\n${host}X-Fill: ${'a'.repeat(9000)}\r\n\r\n`, 431],
    ['a second Content-Length', `GET / HTTP/1.1\r\n${host}Content-Length: 0\r\nContent-Length: 5\r\n\r\n`, 400],
    ['an unknown path', `GET /../etc/passwd HTTP/1.1\r\n${host}\r\n`, 404],
  ];
  for (const [what, text, expected] of cases)
    assert.equal(status(await request(port, text)), expected, what);
  const same = await request(port, `GET /live HTTP/1.1\r\n${host}${ws}Origin: http://127.0.0.1:${port}\r\n\r\n`);
  assert.equal(status(same), 101, 'the page\'s own origin');
});

// A request as a page of `origin` would send it, with a session's cookie and token if given.
function postText(path, body, { origin = `http://127.0.0.1:${port}`, cookie, csrf, type = 'application/json' } = {}) {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  return `POST ${path} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n` + (origin ? `Origin: ${origin}\r\n` : '') +
    (type ? `Content-Type: ${type}\r\n` : '') + (cookie ? `Cookie: morvantis_session=${cookie}\r\n` : '') +
    (csrf ? `X-CSRF-Token: ${csrf}\r\n` : '') + `Content-Length: ${Buffer.byteLength(text)}\r\n\r\n` + text;
}
// The body of a whole answer (the station closes after each).
function requestAll(text) {
  return new Promise((resolve, reject) => {
    const s = net.connect(port, '127.0.0.1', () => s.write(text));
    let got = '';
    s.on('data', (b) => { got += b.toString('utf8'); });
    s.on('end', () => resolve(got));
    s.on('error', reject);
  });
}
const body = (response) => response.slice(response.indexOf('\r\n\r\n') + 4);

async function signInOnPage(page, name, pin) {
  await page.fill('#signin-name', name);
  await page.fill('#signin-pin', pin);
  await page.click('#signin-go');
  await until('the answer', async () => !(await page.locator('#signin-go').isDisabled()));
}

// The station's journal under the state folder.
function journalFile(folder) {
  for (const e of fs.readdirSync(folder, { withFileTypes: true, recursive: true }))
    if (e.isFile() && e.name === 'journal.db') return path.join(e.parentPath ?? e.path, e.name);
  return null;
}

let setter;  // a page signed in as a user who may acknowledge

test('sign-in from the web: a wrong PIN, the lock-out, the session cookie', async () => {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${port}/`);
  await until('the form', () => page.locator('#signin').isVisible());

  // The lock-out is the station's: five failures of one name in a row.
  for (let i = 1; i <= 5; i++) {
    await signInOnPage(page, 'engineer', '0000');
    const said = await page.locator('#account-message').textContent();
    assert.match(said, /refused/, 'try ' + i);
    assert.equal(/locked for/.test(said), i === 5, 'try ' + i + ': ' + said);
  }
  await signInOnPage(page, 'engineer', '2468');
  assert.match(await page.locator('#account-message').textContent(), /locked for another/);
  assert.ok(await page.locator('#signin').isVisible());

  await signInOnPage(page, 'setter', '1357');
  assert.match(await page.locator('#account-message').textContent(), /refused/);
  await signInOnPage(page, 'setter', '2468');
  await until('signed in', () => page.locator('#who').isVisible());
  assert.match(await page.locator('#who-name').textContent(), /setter/);
  const [cookie] = await page.context().cookies(`http://127.0.0.1:${port}`);
  assert.equal(cookie.name, 'morvantis_session');
  assert.equal(cookie.httpOnly, true);
  assert.equal(cookie.sameSite, 'Strict');
  assert.equal(await page.evaluate(() => document.cookie), '', 'the script cannot read the session');
  setter = page;

  // Every try is in the journal with where it came from.
  const journal = path.join(dir, 'state');
  await until('the journal rows', () => {
    const file = journalFile(journal);
    const out = file ? spawnSync(JOURNAL, ['show', file], { encoding: 'utf8' }).stdout || '' : '';
    return out.includes('web 127.0.0.1') && /sign-in/.test(out) && /lock-out/.test(out);
  }, 5000);
});

test('acknowledge as a signed-in user of the level; refused without it', async () => {
  assert.ok(setter, 'signed in by the test before');
  const page = setter;
  // The line's motor overloads come and go; one waits for its acknowledgement.
  const row = await until('an alarm to acknowledge', async () => {
    const buttons = page.locator('button.ack:not([disabled])');
    return (await buttons.count()) ? buttons.first().getAttribute('data-rule') : null;
  }, 60000);

  // Without a session: no button, and the station refuses the request itself.
  const plain = await requestAll(postText('/acknowledge', { rule: Number(row) }));
  assert.equal(status(plain), 401);

  // A user below the level gets no button and is refused, also when asking directly.
  const op = await requestAll(postText('/signin', { name: 'operator', pin: '2468' }));
  assert.equal(status(op), 200, op);
  const opCookie = /morvantis_session=([0-9a-f]+)/.exec(op)[1];
  const opCsrf = JSON.parse(body(op)).csrf;
  assert.equal(JSON.parse(body(op)).mayAcknowledge, false);
  const low = await requestAll(postText('/acknowledge', { rule: Number(row) }, { cookie: opCookie, csrf: opCsrf }));
  assert.equal(status(low), 403);

  // The journal has who acknowledged from where, and the refusal of the lower level.
  const journalled = () => {
    const file = journalFile(path.join(dir, 'state'));
    const out = file ? spawnSync(JOURNAL, ['show', file, '--csv'], { encoding: 'utf8' }).stdout || '' : '';
    const rows = out.split('\n').filter((l) => l.includes('acknowledge') && l.includes('web 127.0.0.1'));
    return rows.some((l) => l.includes('setter') && l.includes('OK')) &&
      rows.some((l) => l.includes('operator') && l.includes('refused'));
  };
  await page.locator(`button.ack[data-rule="${row}"]`).click();
  // The page shows who acknowledged, unless the overload came back meanwhile and
  // its new activation waits again: then the journal holds the acknowledgement.
  await until('acknowledged', async () => {
    const by = await page.locator(`tr[data-alarm="${row}"] td:nth-child(6)`)
      .textContent({ timeout: 500 }).catch(() => '');
    return by.includes('setter') || journalled();
  }, 10000);
  assert.equal(await page.locator('#alarm-message').textContent(), '');
  await until('the acknowledge rows', journalled, 5000);
});

test('state-changing requests without a good session, token or origin are refused', async () => {
  assert.ok(setter, 'signed in by the test before');
  const [cookie] = await setter.context().cookies(`http://127.0.0.1:${port}`);
  const csrf = await setter.evaluate(async () => (await (await fetch('/session')).json()).csrf);
  assert.match(csrf, /^[0-9a-f]{64}$/);
  const forged = 'ab'.repeat(32);
  const cases = [
    ['no session', postText('/acknowledge', { rule: 0 }, { csrf }), 401],
    ['a forged session', postText('/acknowledge', { rule: 0 }, { cookie: forged, csrf }), 401],
    ['no token', postText('/acknowledge', { rule: 0 }, { cookie: cookie.value }), 403],
    ['a forged token', postText('/acknowledge', { rule: 0 }, { cookie: cookie.value, csrf: forged }), 403],
    ['a cross-site origin', postText('/acknowledge', { rule: 0 }, { cookie: cookie.value, csrf, origin: 'http://evil.example' }), 403],
    ['no origin', postText('/signout', {}, { cookie: cookie.value, csrf, origin: null }), 403],
    ['a form post', postText('/signout', 'a=b', { cookie: cookie.value, csrf, type: 'application/x-www-form-urlencoded' }), 415],
    ['an oversized body', postText('/signin', { name: 'setter', pin: 'x'.repeat(5000) }), 413],
    ['a sign-in from another site', postText('/signin', { name: 'setter', pin: '2468' }, { origin: 'http://evil.example' }), 403],
  ];
  for (const [what, text, expected] of cases)
    assert.equal(status(await requestAll(text)), expected, what);

  // Signed out: the same cookie is an ended session from then on.
  const out = await requestAll(postText('/signout', {}, { cookie: cookie.value, csrf }));
  assert.equal(status(out), 200);
  assert.match(out, /Max-Age=0/);
  const ended = await requestAll(postText('/acknowledge', { rule: 0 }, { cookie: cookie.value, csrf }));
  assert.equal(status(ended), 401);
});

test('the bit history and the trends download as CSV; a query that is no span is refused', async () => {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${port}/`);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#export-history')]);
  assert.equal(download.suggestedFilename(), 'history.csv');
  const text = fs.readFileSync(await download.path(), 'utf8');
  assert.equal(text.split('\n')[0], 'time,machine,byte,value,bits,received');
  assert.ok(text.includes(',M1,'), text.slice(0, 300));
  await page.close();

  const get = (query) => requestAll(`GET /export/trends.csv${query} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`);
  const trends = await get('?minutes=5');
  assert.equal(status(trends), 200, trends.slice(0, 200));
  assert.equal(body(trends).split('\n')[0], 'time,tag,value,quality');
  for (const query of ['', '?minutes=0', '?minutes=1441', '?minutes=abc', '?minutes=5&x=1', '?minutes=-5'])
    assert.equal(status(await get(query)), 400, query);
});
