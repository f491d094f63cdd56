// The station's web view: a snapshot on connecting, changes after it; a
// page that hears nothing for a while takes its values for stale and says so.
'use strict';

const SILENCE_MS = 800;  // the station speaks at least every 300 ms
const RETRY_MS = 500;

const WORDS = {  // fallbacks where the station's language file has no text
  de: { stale: 'veraltet', notWritten: 'nicht geschrieben', notConfirmed: 'nicht bestätigt',
        notReceived: 'nicht empfangen', online: 'online', offline: 'offline', since: 'seit',
        connectionLost: 'Verbindung zur Station verloren – alle Werte veraltet',
        live: 'Verbindung zur Station', setValues: 'Sollwerte', cams: 'Kurven', alarms: 'Alarme',
        min: 'Min', max: 'Max', pass: 'Stufe', machine: 'Maschine', link: 'SPS',
        signIn: 'Anmelden', signOut: 'Abmelden', name: 'Name', pin: 'PIN', acknowledge: 'Quittieren',
        state: 'Zustand', priority: 'Priorität', activated: 'Gekommen', acknowledgedBy: 'Quittiert von',
        historyCsv: 'Bit-Historie der letzten Stunde (CSV)', trendsCsv: 'Trends der letzten Stunde (CSV)' },
  en: { stale: 'stale', notWritten: 'not written', notConfirmed: 'not confirmed',
        notReceived: 'not received', online: 'online', offline: 'offline', since: 'since',
        connectionLost: 'Connection to the station lost – all values stale',
        live: 'Connected to the station', setValues: 'Set values', cams: 'Cams', alarms: 'Alarms',
        min: 'Min', max: 'Max', pass: 'Level', machine: 'Machine', link: 'PLC',
        signIn: 'Sign in', signOut: 'Sign out', name: 'Name', pin: 'PIN', acknowledge: 'Acknowledge',
        state: 'State', priority: 'Priority', activated: 'Raised', acknowledgedBy: 'Acknowledged by',
        historyCsv: 'Bit history of the last hour (CSV)', trendsCsv: 'Trends of the last hour (CSV)' },
  ar: { stale: 'قديم', notWritten: 'لم يُكتب', notConfirmed: 'غير مؤكد', notReceived: 'لم يُستلم',
        online: 'متصل', offline: 'غير متصل', since: 'منذ',
        connectionLost: 'انقطع الاتصال بالمحطة – كل القيم قديمة', live: 'متصل بالمحطة',
        setValues: 'القيم المحددة', cams: 'الكامات', alarms: 'الإنذارات', min: 'أدنى',
        max: 'أقصى', pass: 'المستوى', machine: 'الآلة', link: 'PLC',
        signIn: 'تسجيل الدخول', signOut: 'تسجيل الخروج', name: 'الاسم', pin: 'الرقم السري',
        acknowledge: 'إقرار', state: 'الحالة', priority: 'الأولوية', activated: 'ظهر',
        acknowledgedBy: 'أقرّه', historyCsv: 'سجل البتات للساعة الأخيرة (CSV)',
        trendsCsv: 'الاتجاهات للساعة الأخيرة (CSV)' },
};

const state = {
  texts: null, lang: null, machines: [], values: new Map(), cells: new Map(), ws: null,
  heard: 0, live: false, changes: 0, bytes: 0, latencies: [], session: null, alarms: [],
};

function word(key) {
  const l = state.texts && state.texts.languages[state.lang];
  const t = l && l.texts['@Controls.' + key];
  return t || (WORDS[state.lang] || WORDS.en)[key] || WORDS.en[key] || key;
}
function caption(key, fallback) {
  const l = state.texts && state.texts.languages[state.lang];
  return (l && l.texts[key]) || fallback;
}
function el(tag, attrs, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
  for (const c of children) e.append(c);
  return e;
}
const QUALITY = [null, 'stale', 'notWritten', 'notConfirmed'];

// One element per metric; its value and its quality are always set together.
function show(d, m) {
  const cell = state.cells.get(d + ':' + m);
  const v = state.values.get(d + ':' + m);
  if (!cell || !v) return;
  const q = state.live ? v.q : 1;
  const metric = state.machines[d].metrics[m].n;
  cell.dataset.q = String(q);
  cell.dataset.v = String(v.v);
  if (metric.includes('/Bit ')) {
    cell.title = (v.v ? '1' : '0') + (q ? ' – ' + word(QUALITY[q]) : '');
  } else if (metric === 'Link/Online') {
    const since = v.t ? new Date(v.t).toLocaleString(state.lang) : '';
    cell.className = v.v ? 'online' : 'offline';
    cell.textContent = (v.v ? word('online') : word('offline')) + (since ? ' ' + word('since') + ' ' + since : '');
  } else if (metric.startsWith('Alarms/')) {
    cell.className = v.v && q === 0 ? 'alarm-on' : '';
    cell.querySelector('.val').textContent = v.v === null ? '–' : (v.v ? '●' : '○');
    cell.querySelector('.q').textContent = q ? word(QUALITY[q]) : '';
  } else {
    const val = cell.querySelector('.val');
    const qual = cell.querySelector('.q');
    if (val) val.textContent = v.v === null || v.v === undefined ? '–' : String(v.v);
    if (qual) qual.textContent = q ? word(QUALITY[q]) : '';
    if (!val) cell.textContent = v.v === null ? '' : String(v.v);
  }
}
function showAll() {
  for (const key of state.cells.keys()) {
    const [d, m] = key.split(':').map(Number);
    show(d, m);
  }
  overview();
}

function overview() {
  const o = document.getElementById('overview');
  const rows = state.machines.map((mach, d) => {
    let online = null, stale = 0, alarms = 0;
    mach.metrics.forEach((x, m) => {
      const v = state.values.get(d + ':' + m);
      if (!v) return;
      if (x.n === 'Link/Online') online = v.v;
      if (x.n.startsWith('Alarms/') && v.v) alarms++;
      if (v.q === 1 || !state.live) stale++;
    });
    return el('tr', { 'data-overview': mach.id }, el('td', {}, el('a', { href: '#m-' + mach.id }, mach.id)),
      el('td', { class: online === false ? 'offline' : 'online' }, online === false ? word('offline') : word('online')),
      el('td', {}, stale ? stale + ' ' + word('stale') : '–'),
      el('td', { class: alarms ? 'alarm-on' : '' }, String(alarms)));
  });
  o.replaceChildren(el('h2', {}, caption('1101', 'Overview')),
    el('table', {}, el('tr', {}, el('th', {}, word('machine')), el('th', {}, word('link')),
      el('th', {}, word('stale')), el('th', {}, word('alarms'))), ...rows));
}

// The overview counts over every metric: a few times a second is enough.
let overviewPending = false;
function overviewSoon() {
  if (overviewPending) return;
  overviewPending = true;
  setTimeout(() => { overviewPending = false; overview(); }, 200);
}

function build() {
  const channels = [['Inputs', '@Morvantis.10'], ['Outputs', '@Morvantis.11'], ['Flags', '@Morvantis.12']];
  state.cells.clear();
  const root = document.getElementById('machines');
  root.replaceChildren();
  state.machines.forEach((mach, d) => {
    const index = new Map(mach.metrics.map((x, m) => [x.n, m]));
    const cell = (name, node) => {
      node.dataset.metric = mach.id + '|' + name;
      state.cells.set(d + ':' + index.get(name), node);
      return node;
    };
    const sec = el('section', { class: 'machine', id: 'm-' + mach.id },
      el('h2', {}, word('machine') + ' ' + mach.id));
    sec.append(el('p', {}, word('link') + ': ', cell('Link/Online', el('span', {})), ' ',
      cell('Link/PLC', el('span', {})), ' ', cell('Link/Cause', el('span', { class: 'offline' }))));
    const status = el('table', {});
    for (const [ch, key] of channels)
      for (const k of [1, 2]) {
        const byte = ch + '/Byte ' + k;
        const bits = el('span', { class: 'bits' });
        for (let b = 7; b >= 0; b--)
          bits.append(cell(byte + '/Bit ' + b, el('span', { class: 'bit' }, String(b))));
        status.append(el('tr', {}, el('th', {}, caption(key, ch) + ' ' + k), el('td', {}, bits),
          el('td', {}, cell(byte, el('span', {}, el('span', { class: 'val' }), ' ', el('span', { class: 'q' }))))));
      }
    sec.append(el('h3', {}, caption('@Morvantis.0', 'Status')), status);
    const sv = el('table', {}, el('tr', {}, el('th', {}, '#'), el('th', {}, ''), el('th', {}, word('min')),
      el('th', {}, word('max')), el('th', {}, word('pass'))));
    for (let k = 1; k <= 6; k++) {
      const name = 'Set values/' + k;
      const p = mach.metrics[index.get(name)].p || {};
      sv.append(el('tr', {}, el('th', {}, String(k)),
        el('td', {}, cell(name, el('span', {}, el('span', { class: 'val' }), ' ', el('span', { class: 'q' })))),
        el('td', {}, p.engLow === undefined ? '–' : String(p.engLow)),
        el('td', {}, p.engHigh === undefined ? '–' : String(p.engHigh)),
        el('td', {}, p.Level === undefined ? '–' : String(p.Level))));
    }
    sec.append(el('h3', {}, word('setValues')), sv);
    const cams = el('table', {});
    mach.metrics.forEach((x) => {
      if (x.n.startsWith('Cams/'))
        cams.append(el('tr', {}, el('th', {}, x.n.slice(5)),
          el('td', {}, cell(x.n, el('span', {}, el('span', { class: 'val' }), ' ', el('span', { class: 'q' }))))));
    });
    sec.append(el('h3', {}, word('cams')), cams);
    const alarms = el('ul', {});
    mach.metrics.forEach((x) => {
      if (x.n.startsWith('Alarms/'))
        alarms.append(cell(x.n, el('li', {}, el('span', { class: 'val' }), ' ', (x.p && x.p.Text) || x.n, ' ',
          el('span', { class: 'q' }))));
    });
    sec.append(el('h3', {}, caption('1107', word('alarms'))), alarms);
    root.append(sec);
  });
}

// The station's event list as it has it, newest first; stale with the link.
function eventList() {
  const rows = (state.events || []).map((e) => el('tr', {
    'data-event': String(e.id), class: e.a && !e.at ? 'alarm-on' : '' },
  el('td', {}, new Date(e.t).toLocaleString(state.lang)), el('td', {}, e.m), el('td', {}, e.x),
  el('td', {}, e.on ? '●' : ''), el('td', {}, e.at ? e.by + ' ' + new Date(e.at).toLocaleString(state.lang) : '')));
  const list = el('table', { id: 'events', 'data-q': state.live ? '0' : '1' }, ...rows);
  const old = document.getElementById('event-list');
  const sec = el('section', { id: 'event-list' }, el('h2', {}, caption('1107', word('alarms'))), list);
  if (old) old.replaceWith(sec); else document.getElementById('overview').after(sec);
}

// The alarm rules as the station has them; acknowledging asks a signed-in
// user of the configured level, which the station checks again.
function alarmList() {
  const s = state.session;
  const may = !!(s && s.user && s.mayAcknowledge);
  const time = (t) => (t ? new Date(t).toLocaleString(state.lang) : '');
  const head = el('tr', {}, el('th', {}, word('machine')), el('th', {}, ''), el('th', {}, word('state')),
    el('th', {}, word('priority')), el('th', {}, word('activated')), el('th', {}, word('acknowledgedBy')),
    el('th', {}, ''));
  const rows = state.alarms.map((a) => {
    const button = el('button', { type: 'button', class: 'ack', 'data-rule': String(a.r) }, word('acknowledge'));
    button.disabled = !(may && a.ack && state.live);
    button.addEventListener('click', () => acknowledge(a.r));
    return el('tr', { 'data-alarm': String(a.r), 'data-state': a.s, class: a.ack ? 'alarm-on' : '' },
      el('td', {}, a.m), el('td', {}, a.x[state.lang] || Object.values(a.x)[0] || ''), el('td', {}, a.s),
      el('td', {}, String(a.p)), el('td', {}, time(a.t)),
      el('td', {}, a.by ? a.by + ' ' + time(a.at) : ''), el('td', {}, button));
  });
  const table = document.getElementById('alarms');
  table.dataset.q = state.live ? '0' : '1';
  table.replaceChildren(head, ...rows);
  document.getElementById('alarm-title').textContent = caption('1107', word('alarms'));
}

// What the station answered, as a message: its JSON's, or its text.
async function answerText(r) {
  const text = await r.text();
  try { return JSON.parse(text).message || text; } catch { return text.trim(); }
}

async function post(path, body) {
  const headers = { 'Content-Type': 'application/json' };
  if (state.session && state.session.csrf) headers['X-CSRF-Token'] = state.session.csrf;
  return fetch(path, { method: 'POST', headers, body: JSON.stringify(body), credentials: 'same-origin' });
}

async function acknowledge(rule) {
  const r = await post('/acknowledge', { rule });
  const msg = document.getElementById('alarm-message');
  msg.textContent = r.ok ? '' : await answerText(r);
  if (r.status === 401) await loadSession();
}

function account() {
  const s = state.session || {};
  const form = document.getElementById('signin');
  form.hidden = !s.signIn || !!s.user;
  document.getElementById('who').hidden = !s.user;
  document.getElementById('who-name').textContent = s.user ? s.user + ' (' + word('pass') + ' ' + s.level + ')' : '';
  document.getElementById('signin-go').textContent = word('signIn');
  document.getElementById('signout').textContent = word('signOut');
  document.getElementById('signin-name').placeholder = word('name');
  document.getElementById('signin-pin').placeholder = word('pin');
  document.getElementById('export-history').textContent = word('historyCsv');
  document.getElementById('export-trends').textContent = word('trendsCsv');
  alarmList();
}

async function loadSession() {
  const r = await fetch('/session', { credentials: 'same-origin' });
  state.session = r.ok ? await r.json() : null;
  account();
}

function accountKeys() {
  const form = document.getElementById('signin');
  const msg = document.getElementById('account-message');
  form.addEventListener('submit', async (ev) => {
    ev.preventDefault();
    const pin = document.getElementById('signin-pin');
    const go = document.getElementById('signin-go');
    go.disabled = true;
    msg.textContent = '';
    try {
      const r = await post('/signin', { name: document.getElementById('signin-name').value, pin: pin.value });
      pin.value = '';
      if (r.ok) state.session = await r.json(); else msg.textContent = await answerText(r);
    } finally {
      go.disabled = false;
    }
    account();
  });
  document.getElementById('signout').addEventListener('click', async () => {
    const r = await post('/signout', {});
    msg.textContent = r.ok ? '' : await answerText(r);
    await loadSession();
  });
}

function connection(live) {
  state.live = live;
  const c = document.getElementById('conn');
  c.className = 'conn ' + (live ? 'live' : 'lost');
  c.textContent = live ? word('live') : word('connectionLost');
  document.body.classList.toggle('lost-all', !live);
  showAll();
  eventList();
  alarmList();
}

function put(e) {
  const v = { v: e[2], q: e[3] };
  if (e.length > 4) v.t = e[4];
  state.values.set(e[0] + ':' + e[1], v);
}

function connect() {
  const ws = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/live');
  state.ws = ws;
  ws.onmessage = (ev) => {
    state.heard = performance.now();
    state.bytes += ev.data.length;
    const msg = JSON.parse(ev.data);
    if (msg.t === 'snapshot') {
      state.machines = msg.machines;
      state.values.clear();
      msg.v.forEach(put);
      build();
      connection(true);
    } else if (msg.t === 'alarms') {
      state.alarms = msg.a;
      alarmList();
    } else if (msg.t === 'events') {
      state.events = msg.e;
      eventList();
    } else if (msg.t === 'c') {
      for (const e of msg.c) {
        put(e);
        show(e[0], e[1]);
      }
      state.changes += msg.c.length;
      overviewSoon();
      // From the change at the station to the page's elements (one machine, one clock).
      if (msg.w && state.latencies.length < 1e6) state.latencies.push(Date.now() - msg.w);
      window.dispatchEvent(new CustomEvent('morvantis-changes', { detail: msg.c }));
    }
  };
  ws.onopen = () => { state.heard = performance.now(); };
  ws.onclose = () => {
    if (state.ws !== ws) return;
    state.ws = null;
    connection(false);
    setTimeout(connect, RETRY_MS);
  };
}

// A socket can stay open while nothing comes through it.
setInterval(() => {
  if (state.ws && state.live && performance.now() - state.heard > SILENCE_MS) {
    const ws = state.ws;
    state.ws = null;
    ws.close();
    connection(false);
    setTimeout(connect, RETRY_MS);
  }
}, 100);

async function start() {
  const r = await fetch('/texts.json', { credentials: 'same-origin' });
  state.texts = await r.json();
  const saved = localStorage.getItem('morvantis-lang');
  const langs = Object.keys(state.texts.languages);
  state.lang = langs.includes(saved) ? saved : state.texts.station;
  const sel = document.getElementById('lang');
  for (const l of langs) sel.append(el('option', { value: l }, l));
  sel.value = state.lang;
  sel.onchange = () => { localStorage.setItem('morvantis-lang', sel.value); applyLanguage(sel.value); };
  applyLanguage(state.lang);
  accountKeys();
  await loadSession();
  connect();
}

function applyLanguage(lang) {
  state.lang = lang;
  const l = state.texts.languages[lang];
  document.documentElement.lang = lang;
  document.documentElement.dir = l && l.rtl ? 'rtl' : 'ltr';
  document.getElementById('title').textContent = caption('@Morvantis.0', 'Morvantis');
  if (state.machines.length) build();
  connection(state.live);
  account();
}

start();
