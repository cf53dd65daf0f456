#!/usr/bin/env python3
"""Writes the documents the window's speed figures are taken on, run by hand:

  tests/page/make_bench_documents.py build/tessuro FOLDER

  grande.md        the large sample: the native self-check's format sample 150 times (211 KB)
  grande-10.md     the large sample 10 times (2.1 MB)
  grande-100.md    the large sample 100 times (21 MB)
  formulas.md      1,000 formulas (inline and display) and 100 diagrams among prose

The format sample is taken from what `tessuro --self-test` writes, so the figures follow it.
"""
import pathlib
import subprocess
import sys
import tempfile

FORMULAS = [
    r'E = mc^2',
    r'\frac{-b \pm \sqrt{b^2 - 4ac}}{2a}',
    r'\sum_{k=1}^{n} k = \frac{n(n+1)}{2}',
    r'\int_0^\infty e^{-x^2}\,dx = \frac{\sqrt{\pi}}{2}',
    r'\begin{pmatrix} a & b \\ c & d \end{pmatrix}',
]


def formula_document():
    parts = ['# Documento de fórmulas\n\n']
    for section in range(100):
        parts.append(f'## Sección {section + 1}\n\n')
        for k in range(10):
            tex = FORMULAS[(section + k) % len(FORMULAS)]
            if k % 3 == 2:
                parts.append(f'La relación {section}.{k} se escribe\n\n$$\n{tex}\n$$\n\ny se usa más adelante.\n\n')
            else:
                parts.append(f'En el paso {section}.{k} vale ${tex}$, lo que basta para seguir con el cálculo.\n\n')
        parts.append(f'```mermaid\ngraph LR\n  A{section}[Entrada] --> B{section}{{¿Válido?}}\n'
                     f'  B{section} -->|sí| C{section}[Proceso]\n  B{section} -->|no| D{section}[Rechazo]\n```\n\n')
    return ''.join(parts)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program, folder = sys.argv[1], pathlib.Path(sys.argv[2])
    folder.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run([program, '--self-test', scratch], check=True, stdout=subprocess.DEVNULL)
        sample = (pathlib.Path(scratch) / 'ejemplo.md').read_text(encoding='utf-8')
    large = sample * 150
    (folder / 'grande.md').write_text(large, encoding='utf-8')
    (folder / 'grande-10.md').write_text(large * 10, encoding='utf-8')
    (folder / 'grande-100.md').write_text(large * 100, encoding='utf-8')
    (folder / 'formulas.md').write_text(formula_document(), encoding='utf-8')


if __name__ == '__main__':
    main()
