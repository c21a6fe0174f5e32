// The live viewer: one tile per camera, its picture fetched one frame at a time (the next
// request leaves when the previous picture is shown, so a slow browser skips frames instead
// of queueing them), its figures and plots refreshed every second, and its controls.
'use strict';

const api = (path, options) => fetch(path, options).then(async response => {
  const body = response.headers.get('Content-Type')?.startsWith('application/json') ? await response.json() : null;
  if (!response.ok) throw new Error(body?.error || `${response.status} ${response.statusText}`);
  return body;
});
const post = (path, body) => api(path, {method: 'POST', headers: {'Content-Type': 'application/json'},
                                        body: JSON.stringify(body || {})});

function make(tag, attrs, parent, text) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  if (parent) parent.appendChild(e);
  return e;
}

class Tile {
  constructor(camera, parent) {
    this.camera = camera;
    this.base = `/api/cameras/${camera.id}`;
    const t = this.root = make('div', {class: 'tile', id: `camera-${camera.id}`}, parent);
    make('h2', {}, t, camera.title);
    make('div', {class: 'figures'}, t).innerHTML =
      'frame <b class="frame-number">–</b> · <b class="fps">–</b> frames/s · <b class="mbps">–</b> MB/s · ' +
      '<span class="state"></span> · <span class="format"></span>';
    const picture = make('div', {class: 'picture'}, t);
    this.img = make('img', {alt: `camera ${camera.id}`}, picture);
    this.numberBadge = make('span', {class: 'number'}, picture);
    this.error = make('div', {class: 'error'}, t);

    const c = make('div', {class: 'controls'}, t);
    for (const action of ['start', 'stop', 'pause', 'resume'])
      make('button', {class: action}, c, action).onclick = () => this.act(action);
    this.snapshot = make('a', {class: 'snapshot', href: `${this.base}/snapshot.png`, download: ''}, c, 'snapshot (16-bit PNG)');
    const f = make('form', {class: 'controls format-form'}, t);
    make('label', {}, f, 'width');
    this.width = make('input', {type: 'number', name: 'width', min: 1, max: 65535}, f);
    make('label', {}, f, 'height');
    this.height = make('input', {type: 'number', name: 'height', min: 1, max: 65535}, f);
    make('label', {}, f, 'taps');
    this.tap = make('select', {name: 'tap'}, f);
    for (const g of camera.tapGeometries) make('option', {value: g}, this.tap, g);
    make('button', {type: 'submit'}, f, 'set frame size');
    f.onsubmit = event => { event.preventDefault(); this.setFormat(); };
    const w = make('div', {class: 'controls'}, t);
    this.auto = make('input', {type: 'checkbox', checked: ''}, make('label', {}, w, 'automatic contrast '));
    make('label', {}, w, 'low');
    this.low = make('input', {type: 'number', min: 0, max: 65535, value: 0}, w);
    make('label', {}, w, 'high');
    this.high = make('input', {type: 'number', min: 0, max: 65535, value: 65535}, w);
    for (const input of [this.low, this.high]) input.oninput = () => { this.auto.checked = false; };

    const plots = make('div', {class: 'plots'}, t);
    this.plots = {};
    for (const name of ['fps', 'mbps', 'intervals', 'intensity']) {
      const s = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
      s.setAttribute('class', `plot plot-${name}`);
      plots.appendChild(s);
      this.plots[name] = s;
    }
    this.side = make('div', {class: 'side'}, t);
    this.showFrame();
    this.refresh();
    this.loadSide();
  }

  fail(error) { this.error.textContent = error.message || String(error); }
  ok() { this.error.textContent = ''; }

  async act(action) {
    try { await post(`${this.base}/${action}`); this.ok(); } catch (e) { this.fail(e); }
    this.refresh();
  }

  async setFormat() {
    try {
      await post(`${this.base}/format`, {width: +this.width.value, height: +this.height.value, tap: this.tap.value});
      this.ok();
    } catch (e) { this.fail(e); }
    this.refresh(true);
  }

  // The newest frame, then the next once this one is on screen.
  async showFrame() {
    let wait = 0;
    try {
      const query = this.auto.checked ? '' : `?low=${+this.low.value}&high=${+this.high.value}`;
      const response = await fetch(`${this.base}/frame.jpg${query}`, {cache: 'no-store'});
      if (response.status === 200) {
        const number = response.headers.get('X-Frame-Number');
        if (number !== this.shown) {
          const url = URL.createObjectURL(await response.blob());
          this.img.src = url;
          await this.img.decode().catch(() => {});
          if (this.url) URL.revokeObjectURL(this.url);
          this.url = url;
          this.shown = number;
          this.root.querySelector('.frame-number').textContent = number;
          this.numberBadge.textContent = `#${number}`;
          if (this.auto.checked) {
            this.low.value = response.headers.get('X-Window-Low');
            this.high.value = response.headers.get('X-Window-High');
          }
        } else {
          wait = 30;
        }
      } else {
        await response.arrayBuffer();
        wait = 200;  // no frame yet
      }
    } catch (e) {
      wait = 1000;
    }
    setTimeout(() => this.showFrame(), wait);
  }

  async refresh(format) {
    clearTimeout(this.timer);
    try {
      const s = await api(`${this.base}/stats`);
      const q = sel => this.root.querySelector(sel);
      q('.fps').textContent = s.fps === null ? '–' : s.fps.toFixed(1);
      q('.mbps').textContent = s.mbps === null ? '–' : s.mbps.toFixed(1);
      q('.state').textContent = s.state;
      q('.format').textContent = `${s.width} x ${s.height}, ${s.tap}`;
      if (format || this.width.value === '') {
        this.width.value = s.width;
        this.height.value = s.height;
        this.tap.value = s.tap;
      }
      const t0 = s.throughput.length ? s.throughput[s.throughput.length - 1].t - 60 : 0;
      Plots.line(this.plots.fps, {points: s.throughput.map(p => [p.t - t0 - 60, p.fps]), x0: -60, x1: 0,
                                  xLabel: 'time (s)', yLabel: 'frames/s'});
      Plots.line(this.plots.mbps, {points: s.throughput.map(p => [p.t - t0 - 60, p.mbps]), x0: -60, x1: 0,
                                   xLabel: 'time (s)', yLabel: 'MB/s'});
      const b = Plots.binned(s.intervalsMs, 30);
      Plots.bars(this.plots.intervals, {...b, xLabel: 'frame interval (ms)', yLabel: 'frames',
                                        marks: s.intervalSummary ? [{x: s.intervalSummary.medianMs, label: 'median'}] : []});
      if (s.intensity)
        Plots.bars(this.plots.intensity, {counts: s.intensity.counts, x0: 0, width: 256,
                                          xLabel: `intensity of frame ${s.intensity.frame} (16-bit value)`, yLabel: 'pixels (log)', log: true,
                                          marks: [{x: s.intensity.low, label: 'low'}, {x: s.intensity.high, label: 'high'}]});
    } catch (e) { this.fail(e); }
    this.timer = setTimeout(() => this.refresh(), 1000);
  }

  async loadSide() {
    this.side.textContent = '';
    if (this.camera.control === 'Gen<i>cam') await this.loadFeatures();
    else if (this.camera.control === 'Hivemap') await this.loadResources();
    if (this.camera.terminal) this.makeTerminal();
  }

  async loadFeatures() {
    make('h3', {}, this.side, 'Features (GenCP)');
    const box = make('div', {class: 'features'}, this.side);
    try {
      const list = await api(`${this.base}/features`);
      const table = make('table', {}, box);
      const head = make('tr', {}, table);
      for (const h of ['name', 'type', 'access', 'value']) make('th', {}, head, h);
      for (const f of list) {
        const row = make('tr', {'data-feature': f.name}, table);
        make('td', {}, row, f.name);
        make('td', {}, row, f.type);
        make('td', {}, row, f.access);
        const cell = make('td', {class: 'value'}, row);
        if (!f.writable) { cell.textContent = f.value; continue; }
        const form = make('form', {}, cell);
        const input = make('input', {name: f.name, value: f.value}, form);
        make('button', {type: 'submit'}, form, f.type === 'Command' ? 'execute' : 'set');
        form.onsubmit = async event => {
          event.preventDefault();
          try {
            const answer = await post(`${this.base}/features/${encodeURIComponent(f.name)}`, {value: input.value});
            input.value = answer.value;
            row.dataset.readBack = answer.value;  // what the camera holds now
            this.ok();
          } catch (e) { this.fail(e); }
        };
      }
    } catch (e) { this.fail(e); }
  }

  async loadResources() {
    make('h3', {}, this.side, 'Resources (Hivemap)');
    const box = make('div', {class: 'resources'}, this.side);
    try {
      const list = await api(`${this.base}/resources`);
      const table = make('table', {}, box);
      for (const r of list) {
        const row = make('tr', {}, table);
        make('td', {style: `padding-left:${4 + 12 * Math.max(0, r.depth - 1)}px`}, row, r.name);
        make('td', {}, row, r.access);
        make('td', {}, row, r.error ? `(read failed: ${r.error})` : r.value);
      }
    } catch (e) { this.fail(e); }
  }

  makeTerminal() {
    make('h3', {}, this.side, 'Serial terminal');
    const box = make('div', {class: 'terminal'}, this.side);
    const out = make('pre', {}, box);
    const form = make('form', {}, box);
    const input = make('input', {name: 'line', placeholder: 'help?'}, form);
    make('button', {type: 'submit'}, form, 'send');
    form.onsubmit = async event => {
      event.preventDefault();
      const text = input.value;
      out.textContent += `> ${text}\n`;
      try {
        const answer = await post(`${this.base}/serial`, {text});
        out.textContent += `${answer.answer}\n`;
        this.ok();
      } catch (e) { this.fail(e); }
      out.scrollTop = out.scrollHeight;
    };
  }
}

async function followLog(next) {
  try {
    const log = await api(`/api/log?since=${next}`);
    const pre = document.getElementById('log');
    for (const line of log.lines) pre.textContent += line + '\n';
    if (log.lines.length) pre.scrollTop = pre.scrollHeight;
    next = log.next;
  } catch (e) { /* the server is gone: try again later */ }
  setTimeout(() => followLog(next), 1000);
}

(async () => {
  const cameras = await api('/api/cameras');
  document.getElementById('summary').textContent = `(${cameras.length} camera${cameras.length === 1 ? '' : 's'})`;
  window.tiles = cameras.map(c => new Tile(c, document.getElementById('tiles')));
  followLog(0);
})();
