// The house ads: the list exactly as the game will read it, and for each ad its link, its
// picture and whether it is shown. The game's next ads-list request sees a change.
import { call } from './api.js';
import { h, show, say } from './dom.js';

function adCard(ad, editable, reload) {
  const box = h('p', { class: 'message', role: 'status' });
  const link = h('input', { type: 'url', value: ad.LinkUrl, id: `link-${ad.appId}-${ad.index}`, disabled: !editable });
  const shown = h('input', { type: 'checkbox', id: `shown-${ad.appId}-${ad.index}`, checked: ad.Shown, disabled: !editable });
  const file = h('input', { type: 'file', accept: 'image/png,image/jpeg', id: `image-${ad.appId}-${ad.index}`, disabled: !editable });
  const change = async (what, fn) => {
    try {
      await fn();
      await reload();
      say(document.getElementById(`outcome-${ad.appId}-${ad.index}`), `${what}: saved.`);
    } catch (err) {
      say(box, `${what}: ${err.message}`, true);
    }
  };
  box.id = `outcome-${ad.appId}-${ad.index}`;
  return h('div', { class: 'card ad', 'data-ad': `${ad.appId}/${ad.index}` },
    h('div', {},
      h('img', { src: ad.image, alt: ad.AdName || 'the ad\'s picture', id: `preview-${ad.appId}-${ad.index}` }),
      h('p', { class: 'diff' }, ad.Content)),
    h('div', { class: 'fields' },
      h('div', {}, h('b', {}, ad.AdName || `Ad ${ad.index}`), ' ', h('span', { class: 'badge' }, ad.AdType),
        ' ', ad.Shown ? null : h('span', { class: 'badge hidden' }, 'not shown')),
      h('div', { class: 'row' },
        h('div', { class: 'grow' }, h('label', { for: link.id }, 'Link the ad opens'), link),
        h('button', { type: 'button', id: `save-link-${ad.appId}-${ad.index}`, disabled: !editable,
          onclick: () => change('Link', () => call('PUT', 'ads', { appId: ad.appId, index: ad.index, LinkUrl: link.value })) }, 'Save link')),
      h('div', { class: 'row' },
        h('label', { for: shown.id }, shown, ' Shown to players'),
        h('button', { type: 'button', class: 'secondary', id: `save-shown-${ad.appId}-${ad.index}`, disabled: !editable,
          onclick: () => change('Shown', () => call('PUT', 'ads', { appId: ad.appId, index: ad.index, Shown: shown.checked })) }, 'Save')),
      h('div', { class: 'row' },
        h('div', { class: 'grow' }, h('label', { for: file.id }, 'New picture (PNG or JPEG, up to 4 MiB)'), file),
        h('button', { type: 'button', class: 'secondary', id: `upload-${ad.appId}-${ad.index}`, disabled: !editable,
          onclick: () => change('Picture', () => {
            if (!file.files.length) throw new Error('choose a file first');
            return call('PUT', `ads/image?appId=${ad.appId}&index=${ad.index}`, undefined, file.files[0]);
          }) }, 'Upload')),
      box));
}

export async function adsView() {
  const data = await call('GET', 'ads');
  const parts = [h('h1', {}, 'House ads')];
  if (!data.editable) parts.push(h('p', { class: 'message' }, 'This server serves no ads file: start it with --ads FILE to edit ads.'));
  if (!data.apps.length) parts.push(h('p', {}, 'The ads file holds no ads.'));
  for (const app of data.apps) {
    parts.push(h('h2', {}, `AppId ${app.appId}`));
    for (const ad of app.ads) parts.push(adCard(ad, data.editable, adsView));
    parts.push(h('details', {}, h('summary', {}, 'The list as the game reads it'),
      h('pre', { id: `list-${app.appId}` }, JSON.stringify(app.list, null, 2))));
  }
  show(...parts);
}
