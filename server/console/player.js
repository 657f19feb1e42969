// One player: best, name, first and last submission and rank in each app, and the moderator's
// actions, each taking effect on every running server within a second.
import { call } from './api.js';
import { h, show, when, say } from './dom.js';

export async function playerView(uid) {
  const path = 'players/' + encodeURIComponent(uid);
  let data;
  try {
    data = await call('GET', path);
  } catch (err) {
    if (err.status !== 404) throw err;
    show(h('h1', {}, 'Player ', uid), h('p', { class: 'message', id: 'outcome', role: 'status' }),
      h('p', { class: 'message' }, 'No such player (removed, or never played).'),
      h('p', {}, h('a', { href: '#/board' }, 'Back to the board')));
    return;
  }
  const box = h('p', { class: 'message', id: 'outcome', role: 'status' });
  const act = async (label, method, suffix, body, question) => {
    if (question && !confirm(question)) return;
    try {
      const r = await call(method, path + suffix, body);
      await playerView(uid);
      say(document.getElementById('outcome'), r.changed ? `${label}: done.` : `${label}: nothing to change.`);
    } catch (err) {
      say(box, `${label}: ${err.message}`, true);
    }
  };

  const rows = data.rows.map((r) => h('tr', {},
    h('td', { class: 'num' }, r.appId), h('td', {}, r.username), h('td', { class: 'num' }, r.best),
    h('td', { class: 'num' }, r.verified ?? '—'), h('td', { class: 'num' }, r.rank ?? '—'), h('td', {}, when(r.firstAt)), h('td', {}, when(r.lastAt))));
  const name = h('input', { type: 'text', id: 'new-name', maxlength: 40, value: data.rows[0]?.username ?? '' });

  show(
    h('h1', {}, 'Player ', h('span', { class: 'uid' }, uid), ' ',
      data.banned ? h('span', { class: 'badge banned', id: 'banned' }, 'banned: never ranked') : null),
    h('table', { id: 'player' },
      h('thead', {}, h('tr', {}, h('th', { class: 'num' }, 'App'), h('th', {}, 'Name'), h('th', { class: 'num' }, 'Best'),
        h('th', { class: 'num' }, 'Verified'), h('th', { class: 'num' }, 'Rank'), h('th', {}, 'First submission'), h('th', {}, 'Last submission'))),
      h('tbody', {}, rows.length ? rows : h('tr', {}, h('td', { colspan: 7 }, 'No scores stored.')))),
    h('h2', {}, 'Moderation'),
    h('div', { class: 'card actions' },
      h('div', {}, h('label', { for: 'new-name' }, 'Name'), name),
      h('button', { type: 'button', id: 'rename', disabled: !rows.length,
        onclick: () => act('Rename', 'POST', '/rename', { name: name.value }) }, 'Rename'),
      h('button', { type: 'button', id: 'reset', class: 'secondary', disabled: !rows.length,
        onclick: () => act('Reset', 'POST', '/reset', undefined, `Set the best of ${uid} to 0?`) }, 'Reset best'),
      data.banned
        ? h('button', { type: 'button', id: 'unban', class: 'secondary',
          onclick: () => act('Lift the ban', 'DELETE', '/ban') }, 'Lift the ban')
        : h('button', { type: 'button', id: 'ban', class: 'danger',
          onclick: () => act('Ban', 'POST', '/ban', undefined, `Ban ${uid}? Their scores are kept but never ranked.`) }, 'Ban'),
      h('button', { type: 'button', id: 'remove', class: 'danger', disabled: !rows.length,
        onclick: () => act('Remove', 'DELETE', '', undefined, `Remove ${uid} from every board?`) }, 'Remove')),
    box,
    h('p', {}, h('a', { href: '#/board' }, 'Back to the board')));
}
