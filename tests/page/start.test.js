'use strict';
// Starting a download and choosing the output folder.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { browserSession, calls, setAnswer, release } = require('./harness');

const session = browserSession();
const TIMEOUT = { timeout: 30000 };
const DEFAULT_FOLDER = '/home/user/Desktop/Velmo下载';

async function linkMessage(page) {
  const msg = page.locator('#link-msg');
  return { visible: await msg.isVisible(), text: await msg.textContent(), kind: await msg.getAttribute('data-kind') };
}

describe('starting a download', () => {
  const cases = [
    { name: 'Enter, video, default folder', link: 'BV1xx411c7mD', audio: false, folder: null, trigger: 'enter',
      expect: ['BV1xx411c7mD', false, DEFAULT_FOLDER] },
    { name: 'button, audio, folder with blanks', link: ' https://www.bilibili.com/video/BV1xx411c7mD?p=2 ', audio: true,
      folder: '  /tmp/带 空格/ ', trigger: 'button',
      expect: [' https://www.bilibili.com/video/BV1xx411c7mD?p=2 ', true, '  /tmp/带 空格/ '] },
    { name: 'Enter, audio, emptied folder, blank link', link: '　av170001\t', audio: true, folder: '', trigger: 'enter',
      expect: ['　av170001\t', true, ''] },
    { name: 'button, empty link', link: '', audio: false, folder: null, trigger: 'button',
      expect: ['', false, DEFAULT_FOLDER] }
  ];
  for (const c of cases) {
    test('passes the texts as typed: ' + c.name, TIMEOUT, async () => {
      const { page } = await session.open();
      const link = page.getByRole('textbox', { name: '视频链接或 BV / av 号' });
      const folder = page.getByRole('textbox', { name: '保存到' });
      assert.equal(await folder.inputValue(), DEFAULT_FOLDER, 'folder filled from getDefaultPath');
      await link.fill(c.link);
      if (c.audio) await page.getByRole('radio', { name: '仅音频' }).check();
      if (c.folder !== null) await folder.fill(c.folder);
      if (c.trigger === 'enter') await link.press('Enter');
      else await page.getByRole('button', { name: '开始下载' }).click();
      await page.waitForFunction(() => window.__bridge.calls.some((call) => call.name === 'download'));
      assert.deepEqual(await calls(page, 'download'), [c.expect]);
    });
  }

  test('an accepted start empties the link and says so', TIMEOUT, async () => {
    const { page } = await session.open();
    await page.fill('#link', 'BV1xx411c7mD');
    await page.press('#link', 'Enter');
    await page.waitForFunction(() => document.getElementById('link').value === '');
    assert.deepEqual(await linkMessage(page), { visible: true, text: '已开始下载，进度见下方。', kind: 'ok' });
    assert.equal(await page.getAttribute('#link', 'aria-invalid'), null);
  });

  const failures = [
    { name: 'refusal with its message', answer: { value: { ok: false, msg: '无法识别的链接或编号：abc' } }, shown: '无法识别的链接或编号：abc' },
    { name: 'refusal without a message', answer: { value: { ok: false } }, shown: '无法开始下载' },
    { name: 'answer that is not a record', answer: { value: null }, shown: '无法开始下载' },
    { name: 'rejected call', answer: { error: '无法创建文件夹：/root/禁止' }, shown: '无法创建文件夹：/root/禁止' },
    { name: 'operation that throws', answer: { throws: 'bridge closed' }, shown: 'bridge closed' }
  ];
  for (const f of failures) {
    test('shows a failed start next to the input: ' + f.name, TIMEOUT, async () => {
      const { page } = await session.open({ answers: { download: f.answer } });
      await page.fill('#link', 'abc');
      await page.press('#link', 'Enter');
      await page.waitForFunction(() => !document.getElementById('link-msg').hidden);
      assert.deepEqual(await linkMessage(page), { visible: true, text: f.shown, kind: 'error' });
      assert.equal(await page.inputValue('#link'), 'abc', 'the text stays for correcting');
      assert.equal(await page.getAttribute('#link', 'aria-invalid'), 'true');
      assert.equal(await page.getAttribute('#link', 'aria-describedby'), 'link-msg');
      await page.type('#link', 'd');
      assert.equal((await linkMessage(page)).visible, false, 'editing the link hides the message');
    });
  }

  test('a second start while the first is unanswered is ignored; several may run after', TIMEOUT, async () => {
    const { page } = await session.open({ answers: { download: { hold: true } } });
    await page.fill('#link', 'BV1');
    await page.press('#link', 'Enter');
    await page.press('#link', 'Enter');
    await page.click('#start');
    assert.equal((await calls(page, 'download')).length, 1);
    assert.equal(await release(page, 'download', { value: { ok: true, msg: 'started' } }), 1);
    await page.waitForFunction(() => document.getElementById('link').value === '');
    await setAnswer(page, 'download', { value: { ok: true, msg: 'started' } });
    for (const link of ['BV2', 'BV3']) {
      await page.fill('#link', link);
      await page.press('#link', 'Enter');
      await page.waitForFunction(() => document.getElementById('link').value === '');
    }
    assert.deepEqual((await calls(page, 'download')).map((args) => args[0]), ['BV1', 'BV2', 'BV3']);
  });
});

describe('output folder', () => {
  test('a late default path does not overwrite what the user typed', TIMEOUT, async () => {
    const { page } = await session.open({ answers: { getDefaultPath: { hold: true } } });
    await page.fill('#folder', '/mine');
    await release(page, 'getDefaultPath', { value: DEFAULT_FOLDER });
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    assert.equal(await page.inputValue('#folder'), '/mine');
  });

  const picks = [
    { name: 'chosen folder fills the field', answer: { value: '/media/外接盘/视频' }, folder: '/media/外接盘/视频', message: '' },
    { name: 'cancelled choice keeps the field', answer: { value: '' }, folder: DEFAULT_FOLDER, message: '' },
    { name: 'failed dialog shows its error', answer: { error: 'cannot open display' }, folder: DEFAULT_FOLDER, message: 'cannot open display' }
  ];
  for (const p of picks) {
    test('choose button: ' + p.name, TIMEOUT, async () => {
      const { page } = await session.open({ answers: { pickFolder: p.answer } });
      await page.getByRole('button', { name: '选择…' }).click();
      await page.waitForFunction(() => window.__bridge.calls.some((call) => call.name === 'pickFolder'));
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
      assert.equal(await page.inputValue('#folder'), p.folder);
      assert.equal(await page.locator('#folder-msg').textContent(), p.message);
      assert.equal(await page.locator('#folder-msg').isVisible(), p.message !== '');
      assert.deepEqual(await calls(page, 'pickFolder'), [[]]);
    });
  }

  test('the chosen folder is what the next download gets', TIMEOUT, async () => {
    const { page } = await session.open({ answers: { pickFolder: { value: '/srv/下载' } } });
    await page.click('#pick');
    await page.waitForFunction(() => document.getElementById('folder').value === '/srv/下载');
    await page.fill('#link', 'av170001');
    await page.press('#link', 'Enter');
    await page.waitForFunction(() => window.__bridge.calls.some((call) => call.name === 'download'));
    assert.deepEqual(await calls(page, 'download'), [['av170001', false, '/srv/下载']]);
  });

  test('open button opens the folder text as typed, and shows a failure', TIMEOUT, async () => {
    const { page } = await session.open();
    const open = page.getByRole('button', { name: '打开', exact: true });
    await page.fill('#folder', ' /tmp/输出 ');
    await open.click();
    await setAnswer(page, 'openFolder', { error: 'Permission denied: /tmp/输出' });
    await open.click();
    await page.waitForFunction(() => !document.getElementById('folder-msg').hidden);
    assert.deepEqual(await calls(page, 'openFolder'), [[' /tmp/输出 '], [' /tmp/输出 ']]);
    assert.equal(await page.locator('#folder-msg').textContent(), 'Permission denied: /tmp/输出');
    assert.equal(await page.getAttribute('#folder-msg', 'data-kind'), 'error');
  });

  test('a failing default path is shown and leaves the field empty', TIMEOUT, async () => {
    const { page } = await session.open({ answers: { getDefaultPath: { error: 'no home folder' } } });
    assert.equal(await page.inputValue('#folder'), '');
    assert.equal(await page.locator('#folder-msg').textContent(), 'no home folder');
  });
});
