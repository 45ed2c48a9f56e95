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

// The pictures' font, as the desktop windows ask for it.
const PictureFamilies = '"DejaVu Sans", "Liberation Sans", Arial, Helvetica, sans-serif';

const css = ([r, g, b], opacity = 255) =>
  opacity === 255 ? `rgb(${r}, ${g}, ${b})` : `rgba(${r}, ${g}, ${b}, ${opacity / 255})`;

// A text set in `area` as the desktop's painter sets it: the line's height
// (ascent and descent) centred in the area or at its top, the glyphs' start
// at the left or their advance centred.
function drawText(g, step) {
  const [x, y, w, h] = step.area;
  g.font = `${step.bold ? 'bold ' : ''}${step.size}px ${PictureFamilies}`;
  g.fillStyle = css(step.colour);
  g.textBaseline = 'alphabetic';
  const m = g.measureText(step.text);
  const ascent = Math.round(m.fontBoundingBoxAscent);
  const descent = Math.round(m.fontBoundingBoxDescent);
  const top = step.align === 'TopLeft' ? y : y + (h - ascent - descent) / 2;
  g.textAlign = step.align === 'Centre' ? 'center' : 'left';
  g.fillText(step.text, step.align === 'Centre' ? x + w / 2 : x, top + ascent);
  g.textAlign = 'left';
}

// Plays one picture's drawing steps (layout.js, written from the desktop
// windows' own) with the canvas context `g`; `dome` says how a dome's
// shading runs.
export function playSteps(g, steps, dome) {
  g.lineJoin = 'bevel';
  for (const step of steps) {
    const [x, y, w, h] = step.area || [];
    g.lineCap = step.kind === 'Stroke' || step.kind === 'Bend' ? 'round' : 'square';
    switch (step.kind) {
      case 'Fill':
        g.fillStyle = css(step.colour);
        g.fillRect(x, y, w, h);
        break;
      case 'Bar':
        g.fillStyle = css(step.colour, step.opacity);
        g.fillRect(x, y, w, h);
        break;
      case 'Shade': {
        const shade = g.createLinearGradient(x, y, x, y + h);
        shade.addColorStop(0, css(step.colour));
        shade.addColorStop(1, css(step.face));
        g.fillStyle = shade;
        g.fillRect(x, y, w, h);
        break;
      }
      case 'Box': {
        if (step.shaded) {
          const shade = g.createLinearGradient(x, y, x, y + h);
          shade.addColorStop(0, css(step.face));
          shade.addColorStop(1, css(step.lower));
          g.fillStyle = shade;
        } else {
          g.fillStyle = css(step.face);
        }
        g.beginPath();
        g.roundRect(x, y, w, h, step.radius);
        g.fill();
        g.strokeStyle = css(step.colour);
        g.lineWidth = step.width;
        g.stroke();
        break;
      }
      case 'Ring':
      case 'Dome': {
        if (step.kind === 'Dome') {
          const lx = x + w / 2 + step.from[0], ly = y + h / 2 + step.from[1];
          const shade = g.createRadialGradient(lx, ly, 0, lx, ly, (w / 2) * dome.reach);
          shade.addColorStop(0, css(step.light));
          shade.addColorStop(dome.middle, css(step.face));
          shade.addColorStop(1, css(step.lower));
          g.fillStyle = shade;
        } else {
          g.fillStyle = css(step.face);
        }
        g.beginPath();
        g.ellipse(x + w / 2, y + h / 2, w / 2, h / 2, 0, 0, 2 * Math.PI);
        g.fill();
        g.strokeStyle = css(step.colour);
        g.lineWidth = step.width;
        g.stroke();
        break;
      }
      case 'Stroke':
      case 'Bend':
        g.strokeStyle = css(step.colour);
        g.lineWidth = step.width;
        g.beginPath();
        g.moveTo(...step.from);
        if (step.via) g.lineTo(...step.via);
        g.lineTo(...step.to);
        g.stroke();
        break;
      case 'Text':
        drawText(g, step);
        break;
    }
  }
}

// Draws `picture` into `canvas`, from the drawing steps in the front
// panel's numbers `panel`: in the steps' frame, scaled to the picture.
export function drawPicture(canvas, picture, panel) {
  const drawing = panel.pictures[picture];
  if (!drawing) return;
  const g = canvas.getContext('2d');
  g.save();
  g.scale(drawing.size[0] / drawing.frame[0], drawing.size[1] / drawing.frame[1]);
  playSteps(g, drawing.steps, panel.dome);
  g.restore();
  if (picture === Picture.TextView) canvas.dataset.base = 'drawn';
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
  // As the desktop draws it: the characters centred in their cells, a
  // block inset in its cell, in the display's inks.
  const [cw, ch] = p.cell;
  g.font = 'bold 10px "DejaVu Sans Mono", "Liberation Mono", monospace';
  g.textAlign = 'center';
  g.textBaseline = 'middle';
  p.areas.forEach(([x, y], i) => {
    const cells = lines[2 * i] || '';
    const chars = [...(lines[2 * i + 1] || '')];
    [...cells].forEach((cell, k) => {
      const left = x + k * cw;
      if (cell === '1') {
        g.fillStyle = css(p.ink);
        g.fillRect(left + 1, y + 2, cw - 2, ch - 4);
      } else if (cell !== '0') {
        g.fillStyle = cell === '2' ? css(p.ink) : css(p.uncertainInk, p.uncertainOpacity);
        g.fillText(chars[k] || '', left + cw / 2, y + ch / 2);
      }
    });
  });
  g.textAlign = 'left';
  g.textBaseline = 'alphabetic';
}
