// The operator's console in a real browser: Debian's Chromium, headless, driven by playwright-core.
// console_stack (CONSOLE_STACK) stands up the servers; the game's own requests are the real game
// (VANTREL_GAME) run headless against them. Every page is saved as a screenshot in the system's
// temporary folder (vantrel-console-*.png) to be looked at.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

const here = path.dirname(new URL(import.meta.url).pathname);
const shots = os.tmpdir();

// Servers for one group of cases; null when the mode cannot run here (said on stderr).
async function startStack(mode) {
  const child = spawn(process.env.CONSOLE_STACK, [mode], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const first = await Promise.race([
    once(lines, 'line').then(([line]) => line),
    once(child, 'exit').then(([code]) => ({ code })),
  ]);
  if (typeof first !== 'string') {
    if (first.code === 77) return null;
    throw new Error(`console_stack ${mode} exited with ${first.code}`);
  }
  const info = JSON.parse(first);
  info.stop = async () => {
    if (child.exitCode !== null) return;
    const exited = once(child, 'exit');
    child.stdin.end();
    await exited;
  };
  return info;
}

async function openBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM,
    headless: true,
    // Playwright adds --no-sandbox itself when the sandbox is off, which root needs.
    chromiumSandbox: process.getuid?.() !== 0,
    viewport: { width: 1200, height: 860 },
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  context.on('dialog', (d) => d.accept());
  return {
    context,
    close: async () => {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A submission as the game sends it: its five headers and its record.
async function submit(base, password, uid, username, score) {
  const q = new URLSearchParams({ appId: '1', uid, username, score: String(score) });
  const res = await fetch(`${base}/api/score/updatescore?${q}`, {
    method: 'POST',
    headers: { Password: password, 'Content-Type': 'application/json', Accept: 'application/json' },
    body: JSON.stringify({ uid, username, score, url: '' }),
  });
  assert.equal(res.status, 200, await res.clone().text());
  return res.json();
}

async function topList(base, password, n = 100) {
  const res = await fetch(`${base}/api/score/gethigherscore?appId=1&topN=${n}&score=0`, { headers: { Password: password } });
  assert.equal(res.status, 200);
  return res.json();
}

// The real game, headless, on its title screen: what its top-five panel shows after its own
// request, and, when `tapAd`, the address it opens for a tap on the house ad.
function runGame(stack, { tapAd = false } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-console-game-'));
  fs.writeFileSync(path.join(dir, 'settings.json'), JSON.stringify({
    scoreServerUrl: stack.url, adsServerUrl: stack.url, servicePassword: stack.servicePassword,
  }));
  const dump = path.join(dir, 'title.json');
  fs.writeFileSync(path.join(dir, 'script.txt'), `240 dump ${dump}\n${tapAd ? '260 click bannerBtn\n' : ''}`);
  const log = path.join(dir, 'game.log');
  return new Promise((resolve, reject) => {
    execFile(process.env.VANTREL_GAME, ['--headless', '--frames', '280', '--data-dir', path.join(dir, 'data'),
      '--settings', path.join(dir, 'settings.json'), '--script', path.join(dir, 'script.txt'), '--log', log],
    { timeout: 60000 }, (err) => {
      try {
        if (err) throw err;
        const objects = JSON.parse(fs.readFileSync(dump, 'utf8')).objects;
        const names = objects.filter((o) => /^Canvas\/HighscorePanel\/.*\/Row\d\/username$/.test(o.path)).map((o) => o.text);
        const opened = [...fs.readFileSync(log, 'utf8').matchAll(/Could not start xdg-open for (\S+)/g)].map((m) => m[1]);
        resolve({ names, opened });
      } catch (e) {
        reject(e);
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
    });
  });
}

// Opens the console, signing in unless the browser holds a live session already (sign-ins are
// limited per address, so the cases share one).
async function signIn(page, stack) {
  await page.goto(`${stack.url}/console/`);
  await page.waitForSelector('#board, #signin');
  if (await page.isVisible('#signin')) {
    await page.fill('#password', stack.operatorPassword);
    await page.click('#signin button[type=submit]');
  }
  await page.waitForSelector('#board');
}

async function shot(page, name) {
  await page.screenshot({ path: path.join(shots, `vantrel-console-${name}.png`), fullPage: true });
}

// Polls `check` until it holds or `ms` pass.
async function within(ms, check) {
  const end = Date.now() + ms;
  for (;;) {
    if (await check()) return true;
    if (Date.now() > end) return false;
    await new Promise((r) => setTimeout(r, 20));
  }
}

describe('the console on the embedded store', () => {
  let stack;
  let browser;

  before(async () => {
    stack = await startStack('sqlite');
    browser = await openBrowser();
    for (let i = 0; i < 60; ++i) {
      await submit(stack.url, stack.servicePassword, `uid-${String(i).padStart(2, '0')}`, `Player ${String(i).padStart(2, '0')}`, 100 + i);
    }
  });
  after(async () => {
    await browser?.close();
    await stack?.stop();
  });

  test('a signed-out browser gets the sign-in page and none of the data', async () => {
    const page = await browser.context.newPage();
    const res = await page.goto(`${stack.url}/console/`);
    const policy = res.headers()['content-security-policy'];
    assert.match(policy, /default-src 'none'/);
    assert.match(policy, /script-src 'self'/);
    assert.match(policy, /frame-ancestors 'none'/);
    await page.waitForSelector('#signin');
    assert.equal(await page.isVisible('#board'), false);
    for (const route of ['board?app=1', 'players/uid-01', 'ads', 'audit', 'health', 'session']) {
      const r = await page.request.get(`${stack.url}/console/api/${route}`);
      assert.equal(r.status(), 401, route);
      assert.doesNotMatch(await r.text(), /Player|uid-/, route);
    }
    assert.equal((await page.request.delete(`${stack.url}/console/api/players/uid-01`)).status(), 401);
    await shot(page, 'signin');
    await page.close();
  });

  test('a wrong password is refused and the right one signs in with a strict cookie', async () => {
    const page = await browser.context.newPage();
    await page.goto(`${stack.url}/console/`);
    await page.fill('#password', 'not-the-password');
    await page.click('#signin button[type=submit]');
    await page.waitForSelector('#signin .message.error');
    assert.match(await page.textContent('#signin .message'), /Wrong password/);
    await shot(page, 'signin-refused');
    await signIn(page, stack);
    const [cookie] = await browser.context.cookies(`${stack.url}/console/`);
    assert.equal(cookie.name, 'vantrel_console');
    assert.equal(cookie.httpOnly, true);
    assert.equal(cookie.sameSite, 'Strict');
    assert.equal(cookie.secure, false, 'plain HTTP from loopback: no proxy said https');
    assert.equal(await page.evaluate(() => document.cookie), '', 'the page cannot read the session');
    await page.close();
  });

  test('the board pages through the players and finds one by name or uid', async () => {
    await submit(stack.url, stack.servicePassword, 'markup', '<b>Bold</b>', 50);
    const page = await browser.context.newPage();
    await signIn(page, stack);
    assert.equal(await page.locator('#board tbody tr').count(), 50);
    assert.match(await page.textContent('#board tbody tr:first-child'), /Player 59.*uid-59.*159/);
    assert.match(await page.textContent('#page-info'), /Places 1 to 50 of 61 ranked/);
    await shot(page, 'board');
    await page.click('#next');
    await page.waitForSelector('#page-info:has-text("Places 51 to 61")');
    assert.equal(await page.locator('#board tbody tr').count(), 11);
    assert.match(await page.textContent('#board tbody tr:last-child'), /markup/);
    await page.fill('#search', 'player 07');
    await page.click('#board-search button[type=submit]');
    await page.waitForSelector('h1:has-text("Search")');
    assert.equal(await page.locator('#board tbody tr').count(), 1);
    assert.match(await page.textContent('#board tbody'), /uid-07/);
    // A player's name is text on the page, never markup.
    await page.fill('#search', '<b>');
    await page.click('#board-search button[type=submit]');
    await page.waitForSelector('#board tbody tr:has-text("markup")');
    assert.equal(await page.textContent('#board tbody tr td:nth-child(2)'), '<b>Bold</b> ');
    assert.equal(await page.locator('#board b').count(), 0);
    await page.fill('#search', 'uid-42');
    await page.click('#board-search button[type=submit]');
    await page.waitForSelector('#board tbody tr:has-text("Player 42")');
    assert.equal(await page.locator('#board tbody tr').count(), 1);
    await shot(page, 'board-search');
    await page.close();
  });

  test('removing a player takes them off the top list the game reads', async () => {
    await submit(stack.url, stack.servicePassword, 'cheat-1', 'Cheater', 9999);
    assert.equal((await runGame(stack)).names[0], 'Cheater');
    const page = await browser.context.newPage();
    await signIn(page, stack);
    await page.goto(`${stack.url}/console/#/player/cheat-1`);
    await page.waitForSelector('#player');
    assert.match(await page.textContent('#player tbody'), /Cheater.*9999.*1/);
    await shot(page, 'player');
    await page.click('#remove');
    await page.waitForSelector('#outcome:has-text("Remove: done")');
    const game = await runGame(stack);
    assert.ok(!game.names.includes('Cheater'), game.names.join(','));
    assert.equal(game.names[0], 'Player 59');
    await page.close();
  });

  test('a banned uid is acknowledged as any but never ranked', async () => {
    await submit(stack.url, stack.servicePassword, 'bot-7', 'Bot', 500);
    const page = await browser.context.newPage();
    await signIn(page, stack);
    await page.goto(`${stack.url}/console/#/player/bot-7`);
    await page.click('#ban');
    await page.waitForSelector('#banned');
    await shot(page, 'player-banned');
    const reply = await submit(stack.url, stack.servicePassword, 'bot-7', 'Bot', 5000);
    assert.deepEqual(Object.keys(reply), ['status', 'username', 'best', 'rank', 'total']);
    assert.equal(reply.best, 5000);
    const top = await topList(stack.url, stack.servicePassword);
    assert.ok(!top.highscore.some((e) => e.username === 'Bot'), JSON.stringify(top.highscore.slice(0, 3)));
    assert.ok(!(await runGame(stack)).names.includes('Bot'));
    await page.goto(`${stack.url}/console/#/board?q=bot-7`);
    await page.waitForSelector('#board .badge.banned');
    // Lifted, the stored best counts again.
    await page.goto(`${stack.url}/console/#/player/bot-7`);
    await page.click('#unban');
    await page.waitForSelector('#outcome:has-text("Lift the ban: done")');
    assert.equal((await topList(stack.url, stack.servicePassword)).highscore[0].username, 'Bot');
    await page.close();
  });

  test('a changed house-ad link is what the game opens next; a bad picture is refused', async () => {
    assert.deepEqual((await runGame(stack, { tapAd: true })).opened, ['https://example.com/vantrel']);
    const page = await browser.context.newPage();
    await signIn(page, stack);
    await page.goto(`${stack.url}/console/#/ads`);
    await page.waitForSelector('#link-42-0');
    await page.fill('#link-42-0', 'https://example.org/vantrel-spring');
    await page.click('#save-link-42-0');
    await page.waitForSelector('#outcome-42-0:has-text("Link: saved")');
    assert.deepEqual((await runGame(stack, { tapAd: true })).opened, ['https://example.org/vantrel-spring']);
    const file = JSON.parse(fs.readFileSync(stack.adsFile, 'utf8'));
    assert.equal(file['42'].Ads[0].LinkUrl, 'https://example.org/vantrel-spring', 'the ads file keeps its format');

    const housePicture = path.join(here, '..', '..', 'ads', 'house-ad.png');
    const cut = fs.readFileSync(housePicture).subarray(0, 300);
    await page.setInputFiles('#image-42-0', { name: 'cut.png', mimeType: 'image/png', buffer: cut });
    await page.click('#upload-42-0');
    await page.waitForSelector('#outcome-42-0.error');
    assert.match(await page.textContent('#outcome-42-0'), /PNG chunk is longer than the file/);
    await shot(page, 'ads-refused');
    await page.setInputFiles('#image-42-0', housePicture);
    await page.click('#upload-42-0');
    await page.waitForSelector('#outcome-42-0:has-text("Picture: saved")');
    const src = await page.getAttribute('#preview-42-0', 'src');
    assert.match(src, /\/ads\/ad-[0-9a-f]+\.png$/);
    assert.equal(await page.evaluate(() => document.getElementById('preview-42-0').naturalWidth > 0), true);
    await page.click('details summary');
    assert.match(await page.textContent('#list-42'), /vantrel-spring/);
    await shot(page, 'ads');
    await page.close();
  });

  test('a change without the CSRF token is refused', async () => {
    const page = await browser.context.newPage();
    await signIn(page, stack);
    for (const headers of [{}, { 'X-CSRF-Token': 'f'.repeat(64) }]) {
      const r = await page.request.delete(`${stack.url}/console/api/players/uid-10`, { headers });
      assert.equal(r.status(), 403);
      const put = await page.request.put(`${stack.url}/console/api/ads`, { headers, data: { appId: 42, index: 0, Shown: false } });
      assert.equal(put.status(), 403);
    }
    assert.ok((await topList(stack.url, stack.servicePassword)).highscore.some((e) => e.username === 'Player 10'));
    await page.close();
  });

  test('the audit log shows each change, and health draws the last hour', async () => {
    const page = await browser.context.newPage();
    await signIn(page, stack);
    await page.goto(`${stack.url}/console/#/audit`);
    await page.waitForSelector('#audit tbody tr');
    const text = await page.textContent('#audit tbody');
    for (const action of ['remove', 'ban', 'unban', 'ads']) assert.match(text, new RegExp(action));
    assert.match(text, /operator 127\.0\.0\.1/);
    assert.match(text, /Cheater 9999/);
    await shot(page, 'audit');
    await page.goto(`${stack.url}/console/#/health`);
    await page.waitForSelector('#chart-requests svg path.linepath');
    assert.equal(await page.locator('#chart-board-1 svg path.linepath').count(), 1);
    await shot(page, 'health');
    await page.click('#signout');
    await page.waitForSelector('#signin');
    assert.equal((await page.request.get(`${stack.url}/console/api/board`)).status(), 401);
    await page.close();
  });
});

describe('the console on two instances on PostgreSQL behind nginx', () => {
  let stack;
  let browser;

  before(async () => {
    stack = await startStack('postgres');
    if (stack) browser = await openBrowser();
  });
  after(async () => {
    await browser?.close();
    await stack?.stop();
  });

  test('a removal and a ban made through the proxy reach both instances within a second', async (t) => {
    if (!stack) return t.skip('PostgreSQL or nginx is not installed here');
    for (const [uid, name, score] of [['a-1', 'Alpha', 300], ['b-2', 'Beta', 200], ['c-3', 'Gamma', 100]]) {
      await submit(stack.instances[uid === 'b-2' ? 1 : 0], stack.servicePassword, uid, name, score);
    }
    const names = async (base) => (await topList(base, stack.servicePassword)).highscore.map((e) => e.username);
    for (const base of stack.instances) assert.ok(await within(1000, async () => (await names(base)).length === 3));

    const page = await browser.context.newPage();
    await signIn(page, stack);
    // The proxy spreads the console's requests over both instances: the session holds on each.
    for (let i = 0; i < 6; ++i) {
      await page.goto(`${stack.url}/console/#/board?offset=0&q=${i}`);
      await page.goto(`${stack.url}/console/#/board`);
      await page.waitForSelector('#board tbody tr:has-text("Alpha")');
    }
    await shot(page, 'cluster-board');
    await page.goto(`${stack.url}/console/#/player/a-1`);
    await page.click('#remove');
    await page.waitForSelector('#outcome:has-text("Remove: done")');
    for (const base of stack.instances) {
      assert.ok(await within(1000, async () => !(await names(base)).includes('Alpha')), `${base} still lists Alpha`);
    }
    await page.goto(`${stack.url}/console/#/player/b-2`);
    await page.click('#ban');
    await page.waitForSelector('#banned');
    for (const base of stack.instances) {
      assert.ok(await within(1000, async () => !(await names(base)).includes('Beta')), `${base} still ranks Beta`);
    }
    await submit(stack.instances[1], stack.servicePassword, 'b-2', 'Beta', 9000);
    for (const base of stack.instances) assert.deepEqual(await names(base), ['Gamma']);
    assert.deepEqual((await runGame(stack)).names.filter((n) => n !== '-'), ['Gamma']);
    await page.goto(`${stack.url}/console/#/audit`);
    await page.waitForSelector('#audit tbody tr:has-text("ban")');
    await shot(page, 'cluster-audit');
    await page.close();
  });
});
