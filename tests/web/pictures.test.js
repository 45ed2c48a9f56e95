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

test('the page draws the four pictures as the Qt window does', async () => {
  const context = await rig.browser.newContext({deviceScaleFactor: 1, viewport: {width: 840, height: 560}});
  const page = await rig.page(undefined, {context});
  await ready(page);
  const out = process.env.KORVAN_WEB_PICTURES;
  for (const [id, file, picture] of [['Image_Text', 'text-view', 'TextView'],
    ['Image_Hex', 'hex-view', 'HexView'], ['Image3', 'product-logo', 'ProductLogo'],
    ['Image1', 'maker-banner', 'MakerBanner']]) {
    const png = 'data:image/png;base64,' + fs.readFileSync(path.join(qt, file + '.png')).toString('base64');
    const result = await page.evaluate(async ({id, png, picture, near}) => {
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
      const boxes = drawing.steps.filter(s => s.kind === 'Text').map(({area: [x, y, w, h]}) =>
        [x * sx - 1, y * sy - 1, (x + w) * sx + 1, (y + h) * sy + 1]);
      const inText = (x, y) => boxes.some(([l, t, r, bottom]) => x >= l && x < r && y >= t && y < bottom);
      let shape = 0, shapes = 0, text = 0, texts = 0;
      for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
          const i = 4 * (y * width + x);
          const d = Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2]));
          if (inText(x, y)) { ++texts; if (d > near) ++text; } else { ++shapes; if (d > near) ++shape; }
        }
      }
      return {width, height, shape, shapes, text, texts, cube, page: canvas.toDataURL()};
    }, {id, png, picture, near: Near});
    if (out) {
      fs.mkdirSync(out, {recursive: true});
      fs.writeFileSync(path.join(out, file + '.png'), Buffer.from(result.page.split(',')[1], 'base64'));
    }
    const what = `${id}: ${result.shape} of ${result.shapes} shape pixels and ${result.text} of ` +
      `${result.texts} text pixels differ by more than ${Near}${result.cube ? ' (in the colour cube)' : ''}`;
    console.log(what);
    assert.ok(result.shape <= Stray * result.shapes, what);
    assert.ok(result.text <= TextStray * result.texts, what);
  }
  await context.close();
});
