// The audit log, newest first: who changed what, when, and the state before and after.
import { call } from './api.js';
import { h, show, when, routeQuery } from './dom.js';

const kPage = 50;

function summary(state) {
  if (!state || typeof state !== 'object') return String(state ?? '');
  if ('rows' in state) {
    const rows = state.rows.map((r) => `app ${r.appId}: ${r.username} ${r.best}`).join('; ') || 'no rows';
    return rows + (state.banned ? ' (banned)' : '');
  }
  return `${state.LinkUrl ?? ''} ${state.Content ?? ''}${state.Shown === false ? ' (not shown)' : ''}`.trim();
}

export async function auditView() {
  const offset = Math.max(0, Number(routeQuery().get('offset') || 0));
  const data = await call('GET', `audit?offset=${offset}&limit=${kPage}`);
  const rows = data.entries.map((e) => h('tr', {},
    h('td', {}, when(e.at)), h('td', {}, e.who), h('td', {}, e.action), h('td', { class: 'uid' }, e.subject),
    h('td', { class: 'diff' }, summary(e.before), ' → ', h('b', {}, summary(e.after)))));
  show(
    h('h1', {}, 'Audit log'),
    h('table', { id: 'audit' },
      h('thead', {}, h('tr', {}, h('th', {}, 'When'), h('th', {}, 'Who'), h('th', {}, 'What'), h('th', {}, 'Subject'),
        h('th', {}, 'Before → after'))),
      h('tbody', {}, rows.length ? rows : h('tr', {}, h('td', { colspan: 5 }, 'No changes yet.')))),
    h('div', { class: 'pager' },
      h('button', { type: 'button', class: 'secondary', disabled: offset === 0,
        onclick: () => { location.hash = `#/audit?offset=${Math.max(0, offset - kPage)}`; } }, 'Newer'),
      h('button', { type: 'button', class: 'secondary', disabled: !data.more,
        onclick: () => { location.hash = `#/audit?offset=${offset + kPage}`; } }, 'Older')));
}
