// The window's pictures: the unit's front panel (with the lines from the
// knobs to the fields in the text view), the product logo and the maker's
// banner, and the live preview of the labels on the panel's displays.
import {Picture} from './layout.js';

// The canvas sized for the screen's pixels (`ratio` device pixels to a CSS
// pixel, as devicePixelRatio says) at its layout size `width` × `height`,
// its drawing scaled to match, so that the pictures are sharp on any
// screen; the drawing steps below stay in layout pixels.
export function fitCanvas(canvas, width, height, ratio) {
  const r = ratio > 0 ? ratio : 1;
  canvas.width = Math.round(width * r);
  canvas.height = Math.round(height * r);
  canvas.style.width = width + 'px';
  canvas.style.height = height + 'px';
  canvas.getContext('2d').setTransform(r, 0, 0, r, 0, 0);
}

// Draws `picture` into `canvas`, with the front panel's numbers `panel`.
export function drawPicture(canvas, picture, panel) {
  const g = canvas.getContext('2d');
  const p = panel;
  if (picture === Picture.TextView || picture === Picture.HexView) {
    const [w, h] = picture === Picture.TextView ? p.text : p.hex;
    g.fillStyle = '#2b2b2b';
    g.beginPath();
    g.roundRect(8, 4, Math.min(w, 612) - 12, p.bodyBottom - 4, 10);
    g.fill();
    for (const left of p.glass) {
      g.fillStyle = '#9fc23a';
      g.fillRect(left, p.cellTop - 16, p.glassWidth, 36);
      g.fillStyle = '#1b2a06';
      g.font = 'bold 11px "DejaVu Sans", sans-serif';
      g.fillText(left === p.glass[0] ? 'KNOBS 1-5' : 'KNOBS 6-10', left + 4, p.cellTop - 5);
    }
    p.knobs.forEach((x, i) => {
      const grad = g.createRadialGradient(x - 4, p.knobY - 4, 2, x, p.knobY, p.knobRadius);
      grad.addColorStop(0, '#eee'); grad.addColorStop(1, '#555');
      g.fillStyle = grad;
      g.beginPath(); g.arc(x, p.knobY, p.knobRadius, 0, 2 * Math.PI); g.fill();
      g.fillStyle = '#fff';
      g.font = '9px "DejaVu Sans", sans-serif';
      g.textAlign = 'center';
      g.fillText(String(i + 1), x, p.knobY + p.knobRadius + 11);
      g.textAlign = 'start';
      if (picture === Picture.TextView) {
        g.strokeStyle = '#ffff00';
        g.lineWidth = 1.5;
        g.beginPath();
        g.moveTo(x, p.knobY + p.knobRadius + 14);
        g.lineTo(x, p.bodyBottom + 18);
        g.lineTo(p.fields[i], h);
        g.stroke();
      }
    });
    if (picture === Picture.TextView) canvas.dataset.base = 'drawn';
  } else if (picture === Picture.ProductLogo) {
    const [w, h] = p.logo;
    g.fillStyle = '#001a4d'; g.fillRect(0, 0, w, h);
    g.fillStyle = '#f5b400'; g.beginPath(); g.arc(w / 2, 28, 20, 0, 2 * Math.PI); g.fill();
    g.fillStyle = '#001a4d'; g.beginPath(); g.arc(w / 2, 28, 15, 0, 2 * Math.PI); g.fill();
    g.fillStyle = '#fff'; g.font = 'bold 20px "DejaVu Sans", sans-serif'; g.textAlign = 'center';
    g.fillText('K', w / 2, 35);
    g.fillStyle = '#f5b400'; g.font = 'bold 11px "DejaVu Sans", sans-serif'; g.fillText('KORVAN', w / 2, 64);
  } else if (picture === Picture.MakerBanner) {
    const [w, h] = p.banner;
    g.fillStyle = '#0b2a5e'; g.fillRect(0, 0, w, h);
    g.fillStyle = '#f5b400'; g.fillRect(0, h - 6, w, 6);
    ['#f5b400', '#f59000', '#f06a00', '#e04000', '#c82000'].forEach((c, i) => {
      g.fillStyle = c; g.fillRect(14 + i * 11, 52 - i * 8, 8, 10 + i * 8);
    });
    g.fillStyle = '#fff'; g.font = 'bold 30px "DejaVu Sans", sans-serif'; g.fillText('Ostrel-midi', 80, 36);
    g.font = '11px "DejaVu Sans", sans-serif';
    g.fillText('Postfach 12 34 \u00B7 00000 Korvanstadt \u00B7 www.ostrel-midi.example', 80, 56);
  }
}

// The labels as a store would take them on the displays of the text view's
// picture: `lines` holds, per label, its cells ('0' blank, '1' a block, '2'
// a character, '3' a character the unit may show otherwise) and then its
// characters.
export function drawPreview(canvas, panel, lines) {
  const g = canvas.getContext('2d');
  g.save();
  g.setTransform(1, 0, 0, 1, 0, 0);
  g.clearRect(0, 0, canvas.width, canvas.height);
  g.restore();
  drawPicture(canvas, Picture.TextView, panel);
  const p = panel;
  g.font = `bold ${p.cell[1] - 2}px "DejaVu Sans Mono", monospace`;
  p.areas.forEach(([x, y, w, h], i) => {
    g.fillStyle = '#8fb030';
    g.fillRect(x, y, w, h);
    const cells = lines[2 * i] || '';
    const chars = [...(lines[2 * i + 1] || '')];
    [...cells].forEach((cell, k) => {
      const left = x + k * p.cell[0];
      if (cell === '1') { g.fillStyle = '#1b2a06'; g.fillRect(left, y + 1, p.cell[0] - 1, h - 2); }
      else if (cell !== '0') { g.fillStyle = cell === '2' ? '#1b2a06' : '#4a6a1a'; g.fillText(chars[k] || '', left, y + h - 3); }
    });
  });
}
