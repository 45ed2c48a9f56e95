// The page's four pictures against the Qt window's, pixel by pixel at a
// pixel ratio of 1: both play the same drawing steps (layout.js is written
// from them), the Qt window with QPainter, the page on its canvas. The Qt
// window's pictures come from korvan-write-pictures, built beside
// korvan-tool (KORVAN_WRITE_PICTURES names another).
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {Rig, ready, root} = require('./rig');

const tool = process.env.KORVAN_TOOL || path.join(root, 'build/src/tool/korvan-tool');
const writer = process.env.KORVAN_WRITE_PICTURES ||
  path.join(path.dirname(tool), '../../tests/ui/korvan-write-pictures');

// How far a pixel may be from the Qt window's. Shapes: both painters
// smooth their edges, each its own way (the cover they give an edge pixel
// of a thick outline, such as the logo's ring, differs by up to a fifth,
// about 53 steps), and the logo's 256-colour palette moves a colour by a
// few steps more: a channel may differ by `Near`, and a handful of pixels
// in each picture (`Stray`, a fraction of its pixels outside the texts;
// none today) by more: the knobs' ten pointers left out are 40. Texts: the glyphs are the same font's, but Qt and
// Chromium hint and place them each their own way (a stem a pixel further,
// up to 4 % of a text box's pixels today), so inside a text's box up to
// `TextStray` of the pixels may differ by more; a text left out or set
// elsewhere changes far more of its box than that.
const Near = 56;
const Stray = 0.0002;
const TextStray = 0.08;
// The preview's inks: a label field's mean colour (its cells and glyphs) may
// differ by `MeanInk` in a channel, for the glyphs' own differences.
const MeanInk = 4;

let rig;
let qt;
test.before(async () => {
  rig = await Rig.launch();
  assert.ok(fs.existsSync(writer), `no ${writer}: build the target korvan-write-pictures`);
  qt = fs.mkdtempSync(path.join(os.tmpdir(), 'korvan-pictures-'));
  execFileSync(writer, [qt]);
});
test.after(async () => {
  await rig.close();
  if (qt) fs.rmSync(qt, {recursive: true, force: true});
});

// Compares the canvas `id` of `page` with the Qt window's picture `file`
// (drawn from the steps of `picture`); `withLabels` counts the label cells
// as text too. Fails the test where they differ by more than allowed.
async function compare(page, id, file, picture, withLabels = false) {
  const png = 'data:image/png;base64,' + fs.readFileSync(path.join(qt, file + '.png')).toString('base64');
  const result = await page.evaluate(async ({id, png, picture, withLabels, near}) => {
    const {default: layout} = await import('./layout.js');
    const canvas = document.getElementById(id);
    const image = new Image();
    image.src = png;
    await image.decode();
    const width = Math.min(canvas.width, image.width), height = Math.min(canvas.height, image.height);
    const theirs = document.createElement('canvas');
    theirs.width = image.width;
    theirs.height = image.height;
    const tg = theirs.getContext('2d');
    tg.drawImage(image, 0, 0);
    const a = canvas.getContext('2d').getImageData(0, 0, width, height).data.slice();
    const b = tg.getImageData(0, 0, width, height).data;
    // A picture of more than 256 colours the Qt window keeps in the
    // colour cube of six steps a channel (0, 51, ... 255): the page's
    // pixels are compared in the same steps.
    const cube = b.every((v, i) => i % 4 === 3 || v % 51 === 0);
    if (cube) for (let i = 0; i < a.length; ++i) if (i % 4 !== 3) a[i] = Math.round(a[i] / 51) * 51;
    // The texts' boxes, in the picture's pixels, a pixel wider all round.
    const drawing = layout.panel.pictures[picture];
    const sx = drawing.size[0] / drawing.frame[0], sy = drawing.size[1] / drawing.frame[1];
    const areas = drawing.steps.filter(s => s.kind === 'Text').map(s => s.area)
      .concat(withLabels ? layout.panel.areas : []);
    const boxes = areas.map(([x, y, w, h]) => [x * sx - 1, y * sy - 1, (x + w) * sx + 1, (y + h) * sy + 1]);
    const inText = (x, y) => boxes.some(([l, t, r, bottom]) => x >= l && x < r && y >= t && y < bottom);
    let shape = 0, shapes = 0, text = 0, texts = 0;
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const i = 4 * (y * width + x);
        const d = Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2]));
        if (inText(x, y)) { ++texts; if (d > near) ++text; } else { ++shapes; if (d > near) ++shape; }
      }
    }
    // Each label field's mean colour, on the page and in the Qt window:
    // its inks and cells, whichever glyph stands where.
    const means = (withLabels ? layout.panel.areas : []).map(([x0, y0, w, h]) => {
      const sum = [0, 0, 0, 0, 0, 0];
      for (let y = y0; y < y0 + h; ++y) {
        for (let x = x0; x < x0 + w; ++x) {
          const i = 4 * (y * width + x);
          for (let c = 0; c < 3; ++c) { sum[c] += a[i + c]; sum[3 + c] += b[i + c]; }
        }
      }
      return Math.max(...[0, 1, 2].map(c => Math.abs(sum[c] - sum[3 + c]) / (w * h)));
    });
    return {shape, shapes, text, texts, cube, mean: Math.max(0, ...means), page: canvas.toDataURL()};
  }, {id, png, picture, withLabels, near: Near});
  const out = process.env.KORVAN_WEB_PICTURES;
  if (out) {
    fs.mkdirSync(out, {recursive: true});
    fs.writeFileSync(path.join(out, file + '.png'), Buffer.from(result.page.split(',')[1], 'base64'));
  }
  const what = `${id}: ${result.shape} of ${result.shapes} shape pixels and ${result.text} of ` +
    `${result.texts} text pixels differ by more than ${Near}${result.cube ? ' (in the colour cube)' : ''}`;
  console.log(what);
  assert.ok(result.shape <= Stray * result.shapes, what);
  assert.ok(result.text <= TextStray * result.texts, what);
  if (withLabels) {
    console.log(`${id}: the label fields' mean colours differ by up to ${result.mean.toFixed(2)}`);
    assert.ok(result.mean <= MeanInk, `${id}: a label field's mean colour differs by ${result.mean}`);
  }
}

test('the page draws the four pictures as the Qt window does', async () => {
  const context = await rig.browser.newContext({deviceScaleFactor: 1, viewport: {width: 840, height: 560}});
  const page = await rig.page(undefined, {context});
  await ready(page);
  await compare(page, 'Image_Text', 'text-view', 'TextView');
  await compare(page, 'Image_Hex', 'hex-view', 'HexView');
  await compare(page, 'Image3', 'product-logo', 'ProductLogo');
  await compare(page, 'Image1', 'maker-banner', 'MakerBanner');
  await context.close();
});

test('the page previews typed labels on the displays as the Qt window does', async () => {
  const context = await rig.browser.newContext({deviceScaleFactor: 1, viewport: {width: 840, height: 560}});
  const page = await rig.page(undefined, {context});
  await ready(page);
  // The labels of korvan-write-pictures' text-view-labels.png.
  const labels = ['Volume', 'Cut off', 'Res ', 'Attack', 'Decay', 'Sus', 'Rel\u00e9', 'Pan', 'Mix~', 'Tempo'];
  for (const [i, label] of labels.entries()) await page.fill(`#Lbl${i + 1}`, label);
  await page.evaluate(() => new Promise(requestAnimationFrame));
  await compare(page, 'Image_Text', 'text-view-labels', 'TextView', true);
  await context.close();
});
