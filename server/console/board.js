// The board of one app: its players in board order, a page at a time, or those that a search
// finds by name or uid.
import { call } from './api.js';
import { h, show, when, routeQuery } from './dom.js';

const kPage = 50;

function link(params) {
  const q = new URLSearchParams();
  for (const [k, v] of Object.entries(params)) if (v !== '' && v !== undefined && v !== 0) q.set(k, v);
  return '#/board' + (q.toString() ? '?' + q : '');
}

export async function boardView() {
  const query = routeQuery();
  const app = Number(query.get('app') || 1);
  const offset = Math.max(0, Number(query.get('offset') || 0));
  const q = query.get('q') || '';
  const data = await call('GET', `board?app=${app}&offset=${offset}&limit=${kPage}&q=${encodeURIComponent(q)}`);

  const apps = data.apps.length ? data.apps : [{ app, players: 0 }];
  if (!apps.some((a) => a.app === app)) apps.push({ app, players: 0 });
  const appSelect = h('select', { id: 'app' },
    apps.map((a) => h('option', { value: a.app, selected: a.app === app }, `App ${a.app} (${a.players} ranked)`)));
  const search = h('input', { type: 'search', id: 'search', value: q, placeholder: 'Name or uid' });
  const form = h('form', { class: 'row', id: 'board-search' },
    h('div', {}, h('label', { for: 'app' }, 'Board'), appSelect),
    h('div', { class: 'grow' }, h('label', { for: 'search' }, 'Search'), search),
    h('button', { type: 'submit' }, 'Search'),
    q ? h('button', { type: 'button', class: 'secondary', onclick: () => { location.hash = link({ app }); } }, 'Clear') : null);
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    location.hash = link({ app: appSelect.value, q: search.value.trim() });
  });
  appSelect.addEventListener('change', () => { location.hash = link({ app: appSelect.value, q }); });

  const rows = data.players.map((p) => h('tr', {},
    h('td', { class: 'num' }, p.rank ?? '—'),
    h('td', {}, p.username, ' ', p.banned ? h('span', { class: 'badge banned' }, 'banned') : null),
    h('td', { class: 'uid' }, h('a', { href: '#/player/' + encodeURIComponent(p.uid) }, p.uid)),
    h('td', { class: 'num' }, p.best),
    h('td', { class: 'num' }, p.verified ?? '—'),
    h('td', {}, when(p.firstAt)),
    h('td', {}, when(p.lastAt))));
  const table = h('table', { id: 'board' },
    h('thead', {}, h('tr', {},
      h('th', { class: 'num' }, 'Rank'), h('th', {}, 'Name'), h('th', {}, 'Uid'), h('th', { class: 'num' }, 'Best'),
      h('th', { class: 'num' }, 'Verified'), h('th', {}, 'First submission'), h('th', {}, 'Last submission'))),
    h('tbody', {}, rows.length ? rows : h('tr', {}, h('td', { colspan: 7 }, q ? 'Nobody found.' : 'Nobody has played yet.'))));

  const pager = h('div', { class: 'pager' },
    h('button', { type: 'button', class: 'secondary', id: 'prev', disabled: offset === 0,
      onclick: () => { location.hash = link({ app, q, offset: Math.max(0, offset - kPage) }); } }, 'Previous'),
    h('span', { id: 'page-info' }, data.players.length
      ? (q ? `Matches ${offset + 1} to ${offset + data.players.length}`
        : `Places ${offset + 1} to ${offset + data.players.length} of ${data.total} ranked`)
      : ''),
    h('button', { type: 'button', class: 'secondary', id: 'next', disabled: !data.more,
      onclick: () => { location.hash = link({ app, q, offset: offset + kPage }); } }, 'Next'));

  show(h('h1', {}, q ? `Search “${q}” in app ${app}` : `Board of app ${app}`), form, table, pager);
}
