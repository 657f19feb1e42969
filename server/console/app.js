// The console's page: sign-in, then one view per hash route.
import { ApiError, resume, signIn, signOut, whenSignedOut } from './api.js';
import { h, show, say } from './dom.js';
import { boardView } from './board.js';
import { playerView } from './player.js';
import { adsView } from './ads.js';
import { auditView } from './audit.js';
import { healthView } from './health.js';

let leaveView = () => {};

function signInView(reason) {
  document.getElementById('bar').hidden = true;
  const box = h('p', { class: 'message', role: 'alert' });
  if (reason) say(box, reason, true);
  const password = h('input', { type: 'password', id: 'password', autocomplete: 'current-password', required: true });
  const form = h('form', { class: 'card signin', id: 'signin' },
    h('h1', {}, 'Vantrel console'),
    h('label', { for: 'password' }, 'Operator password'),
    password,
    h('button', { type: 'submit' }, 'Sign in'),
    box);
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    try {
      await signIn(password.value);
      password.value = '';
      if (!location.hash || location.hash === '#/' || location.hash === '#/signin') location.hash = '#/board';
      route();
    } catch (err) {
      const text = err instanceof ApiError && err.status === 401 ? 'Wrong password.' : err.message;
      say(box, text, true);
    }
  });
  show(form);
  password.focus();
}

const views = { board: boardView, player: playerView, ads: adsView, audit: auditView, health: healthView };

async function route() {
  leaveView();
  leaveView = () => {};
  const path = location.hash.replace(/^#\/?/, '').split('?')[0];
  const [page, ...rest] = path.split('/');
  const view = views[page] || boardView;
  document.getElementById('bar').hidden = false;
  for (const a of document.querySelectorAll('#nav a')) {
    a.classList.toggle('current', a.dataset.page === (page === 'player' ? 'board' : page || 'board'));
  }
  try {
    leaveView = (await view(rest.map(decodeURIComponent).join('/'))) || (() => {});
  } catch (err) {
    if (err instanceof ApiError && err.status === 401) return;
    show(h('p', { class: 'message error' }, err.message));
  }
}

whenSignedOut(() => {
  leaveView();
  leaveView = () => {};
  signInView('Signed out: sign in again.');
});

document.getElementById('signout').addEventListener('click', async () => {
  await signOut().catch(() => {});
  leaveView();
  leaveView = () => {};
  signInView();
});

window.addEventListener('hashchange', () => { if (!document.getElementById('bar').hidden) route(); });

if (await resume()) route();
else signInView();
