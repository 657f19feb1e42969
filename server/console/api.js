// The console's API over fetch. The session cookie is HttpOnly, so the page never sees it; the
// CSRF token comes in the sign-in answer (or from GET session after a reload) and goes with
// every change.
let csrf = null;
let onSignedOut = () => {};

export class ApiError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

export function whenSignedOut(handler) { onSignedOut = handler; }
export function setToken(token) { csrf = token; }

export async function call(method, path, body, picture) {
  const headers = {};
  let payload;
  if (method !== 'GET') headers['X-CSRF-Token'] = csrf ?? '';
  if (picture) {
    payload = picture;
    headers['Content-Type'] = picture.type || 'application/octet-stream';
  } else if (body !== undefined) {
    payload = JSON.stringify(body);
    headers['Content-Type'] = 'application/json';
  } else if (method !== 'GET') {
    payload = '';
  }
  const res = await fetch('/console/api/' + path, {
    method, headers, body: payload, credentials: 'same-origin', cache: 'no-store',
  });
  const data = await res.json().catch(() => ({}));
  if (res.status === 401 && path !== 'session') {
    csrf = null;
    onSignedOut();
  }
  if (!res.ok) throw new ApiError(res.status, data.error || res.statusText);
  return data;
}

export async function signIn(password) {
  const data = await call('POST', 'session', { password });
  csrf = data.csrf;
  return data;
}

// True when the browser still holds a live session (the page was reloaded).
export async function resume() {
  try {
    const data = await call('GET', 'session');
    csrf = data.csrf;
    return true;
  } catch {
    return false;
  }
}

export async function signOut() {
  try { await call('DELETE', 'session'); } finally { csrf = null; }
}
