// A PDF read back with poppler's own tools, and its pages compared with card images.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export interface PdfFacts {
  title: string;
  pages: number;
  /** Each page's size in points, in order. */
  sizes: [number, number][];
}

/** What `pdfinfo` reads from the file; it fails on a file it cannot open. */
export function pdfFacts(path: string): PdfFacts {
  const info = execFileSync('pdfinfo', ['-f', '1', '-l', '999', path], { encoding: 'utf8' });
  const field = (name: string) => new RegExp(`^${name}:\\s*(.*)$`, 'm').exec(info)?.[1] ?? '';
  const sizes = [...info.matchAll(/^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts/gm)].map((m) => [Number(m[1]), Number(m[2])] as [number, number]);
  return { title: field('Title'), pages: Number(field('Pages')), sizes };
}

/**
 * Every page rasterised by `pdftoppm` into PNG files of `dpi`, in page order. Drawn at exactly
 * the image's own resolution, poppler's rasteriser softens every embedded image (30 dB against
 * its own source, lossless or not); drawn at twice that and reduced by area it shows the file's
 * pixels.
 */
export function rasterisePdf(path: string, dpi: number): { files: string[]; remove: () => void } {
  const dir = mkdtempSync(join(tmpdir(), 'pavu-pdf-'));
  // uncompressed pages: the large intermediate is written and read fast
  execFileSync('pdftoppm', ['-r', String(dpi * 2), path, join(dir, 'page')]);
  const files = readdirSync(dir).filter((n) => n.endsWith('.ppm')).sort().map((ppm) => {
    const png = join(dir, ppm.replace(/[.]ppm$/, '.png'));
    execFileSync('convert', [join(dir, ppm), '-filter', 'box', '-resize', '50%', png]);
    return png;
  });
  return { files, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

/** Width and height of an image file. */
export function imageSize(path: string): [number, number] {
  const [w, h] = execFileSync('identify', ['-format', '%w %h', path], { encoding: 'utf8' }).trim().split(' ').map(Number);
  return [w, h];
}

/** PSNR in dB of two images of the same size (ImageMagick; Infinity when identical). */
export function psnr(a: string, b: string): number {
  // the figure goes to standard error, whatever the exit status (1: the images differ)
  const run = spawnSync('compare', ['-metric', 'PSNR', a, b, 'null:'], { encoding: 'utf8' });
  if (run.status === 2 || run.error) throw new Error(`compare failed: ${run.stderr || run.error}`);
  const value = run.stderr.trim().split(/\s/)[0];
  return value === 'inf' ? Infinity : Number(value);
}
