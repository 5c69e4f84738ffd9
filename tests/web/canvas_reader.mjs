// Reads the card's text screen back from a screenshot of its canvas: every
// cell's colours, and its character matched against the page's own font.
import { readFileSync } from "node:fs";
import { inflateSync } from "node:zlib";

// The PC's 16 colours, as the page must paint them.
export const PALETTE = [
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
  0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
];
export const BORDER = 16;
export const CELL_HEIGHT = 16;
export const GRID_WIDTH = 640;
export const PAGE_WIDTH = GRID_WIDTH + 2 * BORDER;
export const PAGE_HEIGHT = 25 * CELL_HEIGHT + 2 * BORDER;

// A PNG as { width, height, rgb(x, y) }: 8-bit RGB or RGBA, not interlaced.
export function decodePng(buffer) {
  let width = 0, height = 0, channels = 0;
  const data = [];
  for (let at = 8; at < buffer.length;) {
    const length = buffer.readUInt32BE(at);
    const type = buffer.toString("latin1", at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error("unsupported PNG");
      channels = { 2: 3, 6: 4 }[body[9]];
      if (!channels) throw new Error("unsupported PNG colour type " + body[9]);
    } else if (type === "IDAT") {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? pixels[y * stride + i - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const c = y > 0 && i >= channels ? pixels[(y - 1) * stride + i - channels] : 0;
      let value = line[i];
      if (filter === 1) value += a;
      else if (filter === 2) value += b;
      else if (filter === 3) value += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        value += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + i] = value & 0xff;
    }
  }
  return {
    width, height,
    rgb(x, y) {
      const i = (y * width + x) * channels;
      return (pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2];
    },
  };
}

// The page's glyph table: 256 glyphs of 16 row bytes.
export function loadFont(path) {
  const bytes = [...readFileSync(path, "utf8").replace(/\/\*.*?\*\//g, "").replace(/\/\/.*$/gm, "")
    .matchAll(/0x([0-9A-Fa-f]{2})/g)].map(m => parseInt(m[1], 16));
  if (bytes.length !== 256 * 16) throw new Error("font table has " + bytes.length + " bytes");
  return Array.from({ length: 256 }, (_, code) => bytes.slice(code * 16, code * 16 + 16));
}

export function colourName(index) { return index === undefined ? "none" : "colour " + index; }

// The screen in a screenshot of the canvas drawn at `scale` screen pixels a
// picture pixel. Each cell: { colours: [...] } and, when its pixels are one
// glyph in two colours, { code, fg, bg }; a one-colour cell is { solid }.
// `cursor` is set when the two-colour pattern is a glyph with the underline
// cursor drawn over rows 13-14.
export function readScreen(png, scale, columns, font) {
  const cellWidth = GRID_WIDTH / columns;
  const at = (x, y) => {
    const rgb = png.rgb(Math.floor((x + 0.5) * scale), Math.floor((y + 0.5) * scale));
    const index = PALETTE.indexOf(rgb);
    if (index < 0) throw new Error(`pixel ${x},${y} is #${rgb.toString(16).padStart(6, "0")}, no PC colour`);
    return index;
  };
  const border = at(2, 2);
  const rows = [];
  for (let row = 0; row < 25; row++) {
    const cells = [];
    for (let column = 0; column < columns; column++) {
      const left = BORDER + column * cellWidth, top = BORDER + row * CELL_HEIGHT;
      const grid = [];
      const colours = new Set();
      for (let y = 0; y < CELL_HEIGHT; y++) {
        const line = [];
        for (let x = 0; x < cellWidth; x++) {
          const c = at(left + x, top + y);
          line.push(c);
          colours.add(c);
        }
        grid.push(line);
      }
      cells.push(classify(grid, [...colours], cellWidth / 8, font));
    }
    rows.push(cells);
  }
  return { rows, border, columns };
}

function matches(grid, bits, fg, bg, repeat, skipRows) {
  for (let y = 0; y < CELL_HEIGHT; y++) {
    if (skipRows && skipRows.includes(y)) continue;
    for (let x = 0; x < grid[y].length; x++) {
      const on = (bits[y] & (0x80 >> Math.floor(x / repeat))) !== 0;
      if (grid[y][x] !== (on ? fg : bg)) return false;
    }
  }
  return true;
}

function classify(grid, colours, repeat, font) {
  if (colours.length === 1) return { colours, solid: colours[0] };
  if (colours.length > 2) return { colours };
  for (const cursorRows of [null, [13, 14]]) {
    for (const [fg, bg] of [[colours[0], colours[1]], [colours[1], colours[0]]]) {
      if (bg > 7) continue;  // backgrounds are colours 0-7
      // The cursor is drawn in the cell's foreground colour.
      if (cursorRows && !cursorRows.every(y => grid[y].every(c => c === fg))) continue;
      for (let code = 0; code < 256; code++) {
        if (matches(grid, font[code], fg, bg, repeat, cursorRows)) {
          return { colours, code, fg, bg, cursor: cursorRows !== null };
        }
      }
    }
  }
  return { colours };
}

// Code page 437 codes of the characters the tests look for.
const SPECIAL = { "♥": 3, "▓": 178, "┼": 197, "█": 219 };
export function codeOf(ch) { return SPECIAL[ch] ?? ch.charCodeAt(0); }

// A row's text from its cells: blank and solid cells read as spaces, cells
// that are no glyph as '?'.
export function rowText(screen, row) {
  const names = Object.fromEntries(Object.entries(SPECIAL).map(([ch, code]) => [code, ch]));
  return screen.rows[row - 1].map(cell => {
    if (cell.solid !== undefined) return " ";
    if (cell.code === undefined) return "?";
    return names[cell.code] ?? String.fromCharCode(cell.code);
  }).join("");
}
