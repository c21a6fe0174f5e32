// Plots drawn as inline SVG, shared by the live viewer and the grab report: a line chart of
// values over time and a histogram, each with labelled axes. Every plot records how many data
// points it drew in its data-points attribute.
'use strict';
const Plots = (() => {
  const NS = 'http://www.w3.org/2000/svg';
  const W = 320, H = 150, L = 46, R = 8, T = 8, B = 32;

  function el(name, attrs, parent, text) {
    const e = document.createElementNS(NS, name);
    for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
    if (text !== undefined) e.textContent = text;
    if (parent) parent.appendChild(e);
    return e;
  }

  // A round step that gives about `count` ticks over `span`.
  function step(span, count) {
    const raw = span / count;
    const p = Math.pow(10, Math.floor(Math.log10(raw)));
    for (const m of [1, 2, 5, 10]) if (m * p >= raw) return m * p;
    return 10 * p;
  }

  function format(v) {
    const a = Math.abs(v);
    if (a >= 1e4) return (v / 1e3).toFixed(0) + 'k';
    if (a >= 100 || Number.isInteger(v)) return v.toFixed(0);
    if (a >= 1) return v.toFixed(1);
    return v.toPrecision(2);
  }

  // Clears the svg and draws axes for x in [x0, x1] and y in [0, y1] (on a logarithmic scale
  // of 1 + y with `log`); returns the mapping.
  function axes(svg, x0, x1, y1, xLabel, yLabel, log) {
    while (svg.firstChild) svg.removeChild(svg.firstChild);
    svg.setAttribute('viewBox', `0 0 ${W} ${H}`);
    svg.classList.add('plot');
    if (!(x1 > x0)) x1 = x0 + 1;
    if (!(y1 > 0)) y1 = 1;
    const ys = log ? 10 : step(y1, 4);
    y1 = log ? Math.pow(10, Math.ceil(Math.log10(y1 + 1))) : Math.ceil(y1 / ys) * ys;
    const sx = x => L + (x - x0) / (x1 - x0) * (W - L - R);
    const sy = log ? y => H - B - Math.log10(1 + y) / Math.log10(1 + y1) * (H - T - B)
                   : y => H - B - y / y1 * (H - T - B);
    const g = el('g', {class: 'axes'}, svg);
    el('line', {x1: L, y1: H - B, x2: W - R, y2: H - B}, g);
    el('line', {x1: L, y1: T, x2: L, y2: H - B}, g);
    for (let y = 0; y <= y1 * 1.001; y = log ? Math.max(1, y * ys) : y + ys) {
      el('line', {x1: L - 3, y1: sy(y), x2: W - R, y2: sy(y), class: 'grid'}, g);
      el('text', {x: L - 5, y: sy(y) + 3, 'text-anchor': 'end'}, g, format(y));
    }
    const xs = step(x1 - x0, 5);
    for (let x = Math.ceil(x0 / xs) * xs; x <= x1 + xs / 1e6; x += xs) {
      el('line', {x1: sx(x), y1: H - B, x2: sx(x), y2: H - B + 3}, g);
      el('text', {x: sx(x), y: H - B + 13, 'text-anchor': 'middle'}, g, format(x));
    }
    el('text', {x: (L + W - R) / 2, y: H - 4, 'text-anchor': 'middle', class: 'label'}, g, xLabel);
    el('text', {x: 10, y: (T + H - B) / 2, 'text-anchor': 'middle', class: 'label',
                transform: `rotate(-90 10 ${(T + H - B) / 2})`}, g, yLabel);
    return {sx, sy};
  }

  // points: [[x, y], ...] with y null where there is no value (the line breaks there).
  function line(svg, {points, x0, x1, xLabel, yLabel}) {
    const ys = points.filter(p => p[1] !== null).map(p => p[1]);
    if (x0 === undefined) x0 = points.length ? points[0][0] : 0;
    if (x1 === undefined) x1 = points.length ? points[points.length - 1][0] : 1;
    const {sx, sy} = axes(svg, x0, x1, Math.max(0, ...ys) * 1.1, xLabel, yLabel);
    let d = '', pen = false;
    for (const [x, y] of points) {
      if (y === null) { pen = false; continue; }
      d += `${pen ? 'L' : 'M'}${sx(x).toFixed(1)},${sy(y).toFixed(1)}`;
      pen = true;
    }
    el('path', {d, class: 'series'}, svg);
    for (const [x, y] of points)
      if (y !== null) el('circle', {cx: sx(x).toFixed(1), cy: sy(y).toFixed(1), r: 1.5, class: 'point'}, svg);
    svg.dataset.points = ys.length;
  }

  // counts[i] for the bin [x0 + i width, x0 + (i + 1) width); marks: [{x, label}].
  function bars(svg, {counts, x0, width, xLabel, yLabel, marks, log}) {
    const x1 = x0 + width * Math.max(counts.length, 1);
    const {sx, sy} = axes(svg, x0, x1, Math.max(0, ...counts) * (log ? 1 : 1.05), xLabel, yLabel, log);
    counts.forEach((c, i) => {
      if (c <= 0) return;
      const a = sx(x0 + i * width), b = sx(x0 + (i + 1) * width);
      el('rect', {x: a.toFixed(1), y: sy(c).toFixed(1), width: Math.max(b - a - 0.5, 0.5).toFixed(1),
                  height: (sy(0) - sy(c)).toFixed(1), class: 'bar'}, svg);
    });
    // Marks at one place share a label; a label near the right end stands left of its line.
    const labels = new Map();
    for (const m of marks || []) labels.set(m.x, labels.has(m.x) ? `${labels.get(m.x)}, ${m.label}` : m.label);
    let row = 0;
    for (const [x, label] of labels) {
      const right = sx(x) > W - 60;
      el('line', {x1: sx(x), y1: T, x2: sx(x), y2: H - B, class: 'mark'}, svg);
      el('text', {x: sx(x) + (right ? -2 : 2), y: T + 9 + 10 * (row++ % 3), class: 'mark-label',
                  'text-anchor': right ? 'end' : 'start'}, svg, label);
    }
    svg.dataset.points = counts.filter(c => c > 0).length;
  }

  // Bins `values` into `count` bins from their minimum to their maximum.
  function binned(values, count) {
    if (!values.length) return {counts: [], x0: 0, width: 1};
    let lo = Math.min(...values), hi = Math.max(...values);
    if (hi - lo < 1e-9) { lo -= 0.5; hi += 0.5; }
    const width = (hi - lo) / count, counts = new Array(count).fill(0);
    for (const v of values) counts[Math.min(count - 1, Math.floor((v - lo) / width))]++;
    return {counts, x0: lo, width};
  }

  return {line, bars, binned};
})();
