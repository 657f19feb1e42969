// The server's last hour, a sample a second, as small charts that follow the figures every
// five seconds while the page is open.
import { call } from './api.js';
import { h, show } from './dom.js';

const SVG = 'http://www.w3.org/2000/svg';
const kWidth = 300;
const kHeight = 90;

function svg(tag, attrs) {
  const el = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, String(v));
  return el;
}

function number(v, unit) {
  if (v === null || v === undefined) return '—';
  const text = Math.abs(v) >= 100 || Number.isInteger(v) ? String(Math.round(v)) : v.toFixed(2);
  return text + (unit ? ' ' + unit : '');
}

// A line over the samples, scaled to their largest; null values leave a gap.
function lineChart(id, title, values, unit) {
  const max = Math.max(1e-9, ...values.filter((v) => v !== null));
  const chart = svg('svg', { viewBox: `0 0 ${kWidth} ${kHeight}`, preserveAspectRatio: 'none', role: 'img', 'aria-label': title });
  chart.append(svg('line', { class: 'axis', x1: 0, y1: kHeight - 0.5, x2: kWidth, y2: kHeight - 0.5 }));
  const n = values.length;
  let d = '';
  let area = '';
  values.forEach((v, i) => {
    if (v === null) return;
    const x = n > 1 ? (i / (n - 1)) * kWidth : kWidth;
    const y = kHeight - 2 - (v / max) * (kHeight - 14);
    d += `${d && values[i - 1] !== null ? 'L' : 'M'}${x.toFixed(1)},${y.toFixed(1)}`;
    area += `${area ? 'L' : 'M'}${x.toFixed(1)},${y.toFixed(1)}`;
  });
  if (area) chart.append(svg('path', { class: 'area', d: `${area}L${kWidth},${kHeight}L0,${kHeight}Z` }));
  if (d) chart.append(svg('path', { class: 'linepath', d }));
  const top = svg('text', { x: 2, y: 10 });
  top.textContent = 'max ' + number(max === 1e-9 ? 0 : max, unit);
  chart.append(top);
  const last = [...values].reverse().find((v) => v !== null);
  return h('div', { class: 'card chart', id },
    h('h3', {}, title, ' ', h('span', { class: 'now' }, number(last ?? 0, unit))), chart);
}

// One bar a second: green while submissions could be stored, red while not.
function healthChart(values, now) {
  const chart = svg('svg', { viewBox: `0 0 ${kWidth} ${kHeight}`, preserveAspectRatio: 'none', role: 'img', 'aria-label': 'store health' });
  const w = kWidth / Math.max(values.length, 1);
  values.forEach((ok, i) => {
    chart.append(svg('rect', { class: ok ? 'good' : 'bad', x: (i * w).toFixed(2), y: ok ? 30 : 10, width: Math.max(w, 0.5).toFixed(2), height: ok ? 60 : 80 }));
  });
  return h('div', { class: 'card chart', id: 'chart-store' }, h('h3', {}, 'Store health ', h('span', { class: 'now' }, now)), chart);
}

export async function healthView() {
  let timer = null;
  const draw = async () => {
    const data = await call('GET', 'health');
    const s = data.samples;
    const boards = Object.entries(s.boards).map(([app, series]) => lineChart(`chart-board-${app}`, `Ranked players, app ${app}`, series, ''));
    show(
      h('h1', {}, 'Health: the last hour'),
      h('p', { class: 'diff' }, `${s.at.length} samples, one a second. Scrapers get the same figures at /metrics.`),
      h('div', { class: 'charts' },
        lineChart('chart-requests', 'Requests per second', s.requests, '/s'),
        lineChart('chart-p99', 'Answer time, 99th pct.', s.p99Ms, 'ms'),
        lineChart('chart-batch', 'Submissions per commit', s.meanBatch, ''),
        lineChart('chart-largest', 'Largest commit', s.largestBatch, ''),
        healthChart(s.healthy, data.store),
        ...boards));
  };
  await draw();
  timer = setInterval(() => { draw().catch(() => {}); }, 5000);
  return () => clearInterval(timer);
}
