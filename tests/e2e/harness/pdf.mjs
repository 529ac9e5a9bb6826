// Small PDF documents made for a suite.

// A one-page PDF (600 x 300 points) that shows `lines` (a text or a list of
// them) in Helvetica `size` points high, in the colour `rgb` (0 to 1 each),
// with no title of its own: the engine's viewer names it by its file name.
export function pdf_document(lines, { size = 64, rgb = [1, 0, 0] } = {}) {
  const list = [].concat(lines);
  const step = Math.round(size * 1.3);
  const shown = list.map((line, i) => `${i ? `0 -${step} Td ` : ''}(${line}) Tj`).join(' ');
  const stream = `BT /F1 ${size} Tf ${rgb.join(' ')} rg 30 ${160 + Math.round(((list.length - 1) * step) / 2)} Td ${shown} ET`;
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 300] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>',
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`,
  ];
  let pdf = '%PDF-1.4\n';
  const offsets = objects.map((body, i) => {
    const at = pdf.length;
    pdf += `${i + 1} 0 obj\n${body}\nendobj\n`;
    return at;
  });
  const xref = pdf.length;
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  pdf += offsets.map((at) => `${String(at).padStart(10, '0')} 00000 n \n`).join('');
  pdf += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(pdf, 'latin1');
}
