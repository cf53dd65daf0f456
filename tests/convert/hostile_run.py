#!/usr/bin/env python3
"""The converter attacked at length, outside ctest (it takes many minutes and needs root for its
mounts and memory limits).

    tests/convert/hostile_run.py build/tessuro [WORK-FOLDER] [--quick]

Sections: about 250 hostile inputs (pathological Markdown, broken bytes, picture bombs and path
tricks, formula and HTML bombs, script injections, names with control characters) each converted
to every format; kill -9 during 500-document batches; a full disk; read-only outputs; 512 MB and
1 GB memory limits (a cgroup memory limit where one can be made, and an address-space limit).

Every run must end by itself (no signal, no time-out) with exit code 0, 1 or 2; say everything
in Spanish with control characters made visible; leave each output whole or absent (never a
temporary file), and, where it wrote the output, keep the sentence every document ends with.
It prints one line per finding and a count per section; the exit code is 1 when anything was
found.
"""

import concurrent.futures
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

FORMATS = ("html", "docx", "rtf", "pdf")
SENTINEL = "Fin del documento centinela."
TIMEOUT = 600  # seconds; a run still going after this is a hang (slow runs are listed apart)

# Words that only an untranslated message would carry.
ENGLISH = re.compile(r"\b(error:(?! )|Error|Permission denied|No such file|Read-only|No space|Too many|failed|cannot|"
                     r"Cannot|warning|terminate called|Segmentation|Aborted|AddressSanitizer|runtime error|"
                     r"GLib|Gdk|Pango|Cairo|CRITICAL|assertion)\b")
CONTROL = re.compile(r"[\x00-\x08\x0b-\x1f\x7f]")

findings = []


def finding(section, what):
    findings.append((section, what))
    print(f"  HALLAZGO [{section}] {what}", flush=True)


# ---------------------------------------------------------------------------------------------
# Pictures written byte by byte, so the script needs nothing but Python.

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, body=None, colour=(200, 40, 40)):
    header = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    if body is None:
        row = b"\0" + bytes(colour) * width
        body = zlib.compress(row * height, 9)
    return header + png_chunk(b"IDAT", body) + png_chunk(b"IEND", b"")


def bmp(width, height, depth=24, compression=0, body=b"", header_length=40, pixels_at=None):
    info = struct.pack("<IiiHHI", header_length, width, height, 1, depth, compression).ljust(min(header_length, 124), b"\0")
    pixels_at = 14 + len(info) if pixels_at is None else pixels_at
    return b"BM" + struct.pack("<III", 14 + len(info) + len(body), 0, pixels_at) + info + body


def gif(width, height):
    return (b"GIF89a" + struct.pack("<HH", width, height) + b"\0\0\0" + b"," + struct.pack("<HHHH", 0, 0, width, height) +
            b"\0\x02\x02\x44\x01\x00;")


def jpeg_header(width, height):
    return b"\xFF\xD8\xFF\xC0\x00\x11\x08" + struct.pack(">HH", height, width) + b"\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00\xFF\xD9"


def progressive_jpeg(width, height, scans):
    """A grey progressive JPEG: a DC scan of zero differences, then AC scans that end every block
    at once with end-of-band runs, each a few dozen bytes and each a pass over every pixel."""
    def segment(marker, body):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body

    def bits(pieces):
        out, value, count = bytearray(), 0, 0
        for piece, n in pieces:
            for i in range(n - 1, -1, -1):
                value, count = value << 1 | (piece >> i) & 1, count + 1
                if count == 8:
                    out += bytes([value]) + (b"\0" if value == 0xFF else b"")
                    value, count = 0, 0
        if count:  # padded with ones
            last = value << (8 - count) | ((1 << (8 - count)) - 1)
            out += bytes([last]) + (b"\0" if last == 0xFF else b"")
        return bytes(out)

    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    one_code = bytes([1] + [0] * 15)
    jpeg = (b"\xff\xd8" + segment(0xDB, b"\0" + b"\1" * 64) +
            segment(0xC2, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00") +
            segment(0xC4, b"\x00" + one_code + b"\x00") + segment(0xC4, b"\x10" + one_code + b"\xe0"))
    jpeg += segment(0xDA, b"\x01\x01\x00\x00\x00\x00") + bits([(0, 1)] * blocks)
    ac = segment(0xDA, b"\x01\x01\x00\x01\x3f\x00") + bits([(0x3FFF, 15)] * -(-blocks // 32767))
    return jpeg + ac * scans + b"\xff\xd9"


def tiff_header(width, height):
    entries = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
               (273, 4, 1, 8), (277, 3, 1, 1), (278, 4, 1, height), (279, 4, 1, 1)]
    ifd = struct.pack("<H", len(entries)) + b"".join(struct.pack("<HHII", *e) for e in entries) + b"\0\0\0\0"
    return b"II*\0" + struct.pack("<I", 9) + b"\0" + ifd


# ---------------------------------------------------------------------------------------------
# The hostile inputs: (file name, Markdown bytes); pictures go beside them.

def hostile_inputs(folder):
    pictures = {
        "bomba.png": png(100000, 100000, zlib.compress(b"\0" * 1000)),
        "grande.png": png(6000, 6000),
        "cortada.png": png(64, 64)[:60],
        "bomba.bmp": bmp(100000, 100000, 8, 1, b"\x10\x20\x30\0\0\x01"),
        "cabecera.bmp": bmp(2, 2, body=b"\0" * 16, header_length=0x7FFFFFF0),
        "cortada.bmp": bmp(3000, 3000, body=b"\x7f" * 30),
        "bomba.gif": gif(65535, 65535),
        "bomba.jpg": jpeg_header(65000, 65000),
        "bomba.tif": tiff_header(100000, 100000),
        "escaneos.jpg": progressive_jpeg(6000, 6000, 3000),
        "svg.png": b'<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>',
        "vacia.png": b"",
        "texto.png": b"esto no es una imagen",
    }
    for name, data in pictures.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    os.mkfifo(os.path.join(folder, "tuberia.png"))
    os.symlink("/dev/zero", os.path.join(folder, "cero.png"))
    os.makedirs(os.path.join(folder, "carpeta.png"), exist_ok=True)

    docs = {}
    sizes = (2000, 20000, 100000)
    repeated = {
        "citas": ">", "listas": "- ", "corchetes": "[", "asteriscos": "*", "guiones_bajos": "_", "comillas_invertidas": "`",
        "dolares": "$", "divs": "<div>", "negritas_html": "<b>", "parentesis": "(", "exclamaciones": "![", "tildes": "~~",
        "menores": "<", "entidades": "&amp;", "numericas": "&#128512;", "barras": "\\", "tuberias": "|", "almohadillas": "#",
    }
    for name, piece in repeated.items():
        for n in sizes:
            docs[f"{name}-{n}.md"] = piece * n + " texto\n"
    for n in (20000, 200000):
        docs[f"autoenlaces-{n}.md"] = "www.a.com " * n + "\n"
        docs[f"enlaces-{n}.md"] = "[a](b) " * n + "\n"
        docs[f"angulos-{n}.md"] = "<http://a.b/c> " * n + "\n"
        docs[f"enfasis-{n}.md"] = "*a" * n + "\n"
        docs[f"estilos-{n}.md"] = "**negrita** *cursiva* `código` [enlace](http://e.es) " * (n // 10) + "\n"
        docs[f"palabras-{n}.md"] = "palabra " * n + "\n"
        docs[f"correos-{n}.md"] = "a@b.co " * n + "\n"
    docs["linea-1M.md"] = "a" * 1_000_000 + "\n"
    docs["codigo-largo.md"] = "```\n" + "x" * 300_000 + "\n```\n"
    docs["tabla-columnas.md"] = "|" + "a|" * 3000 + "\n|" + "-|" * 3000 + "\n|" + "1|" * 3000 + "\n"
    docs["tabla-filas.md"] = "|a|b|\n|-|-|\n" + "|x|y|\n" * 50000
    docs["celda-larga.md"] = "|a|b|\n|-|-|\n|" + "celda " * 20000 + "|y|\n"
    docs["titulo-largo.md"] = "# " + "título " * 20000 + "\n"
    docs["cita-larga.md"] = "> " + "cita " * 20000 + "\n"
    docs["lista-ancha.md"] = "".join(f"{i}. elemento\n" for i in range(1, 50001))
    docs["sangria.md"] = "".join(" " * i + "- a\n" for i in range(0, 4000, 2))
    docs["notas.md"] = "".join(f"Texto[^{i}].\n\n[^{i}]: Nota {i}.\n\n" for i in range(5000))
    docs["nota-recursiva.md"] = "Texto[^a].\n\n[^a]: Nota que cita[^a] y [^b].\n\n[^b]: Otra[^a].\n"
    docs["definiciones.md"] = "".join(f"[r{i}]: http://e.es/{i}\n" for i in range(50000)) + "[r1] [r49999]\n"
    docs["encabezados.md"] = "".join(f"## Mismo\n\n[ir](#mismo-{i})\n\n" for i in range(20000))
    # Bytes that are not clean text.
    docs["nulos.md"] = "a\0b\0c\n\0\0# Tí\0tulo\n"
    docs["utf8-roto.md"] = b"caf\xc3 \xff\xfe \xed\xa0\x80 \xf4\x90\x80\x80 \xc0\xaf fin\n"
    docs["bom.md"] = "\ufeff# Título con BOM\n"
    docs["retornos.md"] = "# Uno\r\rdos\r\ntres\rcuatro\n"
    docs["controles.md"] = "Texto \x1b]0;PWNED\x07\x1b[2J con \x08\x08 controles \x7f \u0085 \u202e al revés\n"
    docs["controles-en-todo.md"] = ("# T\x1b[31mrojo\n\n![a\x1b[2Jb](<\x1b]0;PWNED\x07rojo.png>)\n\n[e](<\x1b[2Jx>)\n\n"
                                    "$\\x\x1b[2J$\n\n```\x1b[31m\nc\n```\n")
    docs["solo-espacios.md"] = " \t \n" * 1000
    docs["vacio.md"] = ""
    # Pictures: bombs, broken files and paths that lead where a picture must never come from.
    spellings = ["grande.png", "./grande.png", "././grande.png", "../" + os.path.basename(folder) + "/grande.png",
                 os.path.join(folder, "grande.png"), "carpeta.png/../grande.png", "grande%2Epng"]
    docs["una-imagen-muchas-grafias.md"] = "".join(f"![g]({s})\n\n" for s in spellings * 3)
    docs["imagen-repetida.md"] = "![g](grande.png)\n\n" * 60
    for name in list(pictures) + ["tuberia.png", "cero.png", "carpeta.png"]:
        docs[f"imagen-{name}.md"] = f"![x]({name})\n"
    for path in ("/dev/zero", "/dev/urandom", "/proc/self/mem", "/proc/self/environ", "/etc/shadow", "../../../../../../etc/passwd",
                 "file:///etc/passwd", "http://127.0.0.1:9/x.png", "data:image/png;base64,AAAA", "//servidor/x.png",
                 "a" * 5000 + ".png", "~/x.png", "%2e%2e/%2e%2e/etc/passwd", "<falta.png>", "\\\\servidor\\x.png"):
        docs[f"ruta-{len(docs)}.md"] = f"![x]({path})\n\n<img src=\"{path}\">\n"
    # The same pictures where each writer puts them differently: a table cell, a heading, a link, a quote.
    for name in pictures:
        docs[f"lugares-{name}.md"] = (f"| a | ![c]({name}) |\n|---|---|\n| ![d]({name}) | b |\n\n# Título ![t]({name})\n\n"
                                      f"[![e]({name})](http://e.es)\n\n> ![q]({name})\n\n- ![l]({name})\n")
        docs[f"html-img-{name}.md"] = f'<img src="{name}" width="999999" height="-5" alt="a">\n\n<p><img src="{name}"></p>\n'
    docs["mil-imagenes.md"] = "".join(f"![{i}](falta{i % 7}.png)\n" for i in range(1000))
    # Formulas.
    formula_cases = {
        "fracciones": "\\frac{" * 5000 + "x" + "}{y}" * 5000,
        "llaves": "{" * 100000 + "x" + "}" * 100000,
        "potencias": "x^" * 20000 + "2",
        "matriz-ancha": "\\begin{matrix}" + "a&" * 20000 + "b\\end{matrix}",
        "matriz-alta": "\\begin{matrix}" + "a\\\\" * 20000 + "b\\end{matrix}",
        "entorno-abierto": "\\begin{array}{c}" * 2000,
        "raices": "\\sqrt{" * 10000 + "x" + "}" * 10000,
        "macro-recursiva": "\\def\\a{\\a\\a}\\a",
        "newcommand": "\\newcommand{\\b}{\\b\\b}\\b",
        "regla-enorme": "\\rule{100000000pt}{100000000pt}",
        "espacio-negativo": "\\hspace{-1000000000pt}x\\kern99999999em",
        "color": "\\color{" + "r" * 100000 + "}x",
        "desconocidas": "\\noexiste" * 20000,
        "texto": "\\text{" + "t" * 200000 + "}",
        "left-right": "\\left(" * 5000 + "x" + "\\right)" * 5000,
    }
    for name, tex in formula_cases.items():
        docs[f"formula-{name}.md"] = f"$${tex}$$\n\nY en línea ${tex[:20000]}$.\n"
    for name, tex in formula_cases.items():
        docs[f"formula-en-celda-{name}.md"] = f"| a | b |\n|---|---|\n| ${tex[:5000]}$ | x |\n\n# Título ${tex[:2000]}$\n"
    targets = ["http://e.es/\x1b[2J", "http://e.es/a b", "http://e.es/" + "a" * 100000, "#" + "x" * 100000, "mailto:a@b.c?x=\x07",
               "http://[::1", "http://ñ.es/ü", "\u202ehttp://e.es", "#", "", "file:///etc/passwd", "tessuro://doc/etc/passwd",
               "http://e.es/\0", "java\nscript:alert(1)", "../../x.md#frag"]
    for i, target in enumerate(targets):
        docs[f"destino-{i:02}.md"] = f"[enlace](<{target}>) y <a href=\"{target}\">html</a> y [ref][r]\n\n[r]: <{target}>\n"
    docs["muchas-formulas.md"] = "$x^2$ " * 50000 + "\n"
    # HTML and script injection, one document per case of the injection set, and HTML bombs.
    here = os.path.dirname(os.path.abspath(__file__))
    injections = os.path.join(here, "..", "md", "writers", "injections.md")
    if os.path.exists(injections):
        cases = [c for c in open(injections, encoding="utf-8").read().split("\n\n") if "CUTADO" in c]
        for i, case in enumerate(cases):
            docs[f"inyeccion-{i:02}.md"] = case + "\n"
    more = [
        '<a href="javascript:alert(1)">a</a>', '<img src=x onerror=alert(1)>', "[a](javascript:alert(1))",
        "[a](JAVASCRIPT:alert(1))", "[a](vbscript:msgbox)", "[a](data:text/html,<script>alert(1)</script>)",
        "![a](javascript:alert(1))", '<iframe src="javascript:alert(1)"></iframe>', "<script>alert(1)</script>",
        '<svg><script>alert(1)</script></svg>', '<a href="&#106;avascript:alert(1)">a</a>', "<object data=x.swf>",
        "{\\rtf1 {\\object\\objemb {\\*\\objdata 0102}}}", "{\\field{\\*\\fldinst HYPERLINK \"javascript:x\"}}",
        "}}}}{\\par\\pard\\plain\\fs200 inyectado", "</w:t></w:r><w:r><w:t>inyectado", "]]><w:p/>",
        "<style>*{display:none}</style>", '<meta http-equiv="refresh" content="0;url=http://e.es">', "<base href=http://e.es/>",
        '<form action="http://e.es"><input name=x></form>', '<math><maction actiontype="statusline">x</maction></math>',
    ]
    for i, case in enumerate(more):
        docs[f"inyeccion-mas-{i:02}.md"] = f"Antes.\n\n{case}\n\nDespués.\n"
    docs["html-anidado.md"] = "<div>" * 100000 + "x" + "</div>" * 100000 + "\n"
    docs["html-tabla.md"] = "<table>" + "<tr><td>" * 20000 + "x</table>\n"
    docs["html-sin-cerrar.md"] = "<b><i><u><sub><sup><details><summary>" * 5000 + "\n"
    docs["html-comentario.md"] = "<!--" * 50000 + " -->\n"  # closed: an open comment rightly takes the rest
    # Names that try to drive the terminal or forge a line.
    names = ["salto\nfalso: error: inyectado.md", "titulo\x1b]0;PWNED\x07.md", "borrar\x1b[2J.md", "retorno\rx.md",
             "tab\tx.md", "-guion.md", "--to.md", "n" * 245 + ".md", "espacio .md", "campana\x07.md"]
    for name in names:
        docs[name] = "# Nombre raro\n"
    docs[b"latin1-\xe9.md"] = "# Nombre en Latin-1\n"
    for name in list(docs):
        body = docs[name]
        body = body if isinstance(body, bytes) else body.encode("utf-8")
        docs[name] = body + ("\n\n" + SENTINEL + "\n").encode()
    return docs


# ---------------------------------------------------------------------------------------------
# Checking what a run left.

def whole(path, fmt):
    """Whether an output file is complete for its format."""
    with open(path, "rb") as f:
        data = f.read()
    if fmt == "html":
        return data.rstrip().endswith(b"</html>")
    if fmt == "rtf":
        return data.startswith(b"{\\rtf") and data.rstrip().endswith(b"}")
    if fmt == "pdf":
        return data.startswith(b"%PDF") and data.rstrip().endswith(b"%%EOF")
    try:
        with zipfile.ZipFile(path) as z:
            return z.testzip() is None and "word/document.xml" in z.namelist()
    except zipfile.BadZipFile:
        return False


def text_of(path, fmt):
    if fmt == "pdf":
        return subprocess.run(["pdftotext", path, "-"], capture_output=True).stdout.decode("utf-8", "replace")
    if fmt == "docx":
        with zipfile.ZipFile(path) as z:
            return re.sub(r"<[^>]+>", "", z.read("word/document.xml").decode("utf-8", "replace"))
    data = open(path, "rb").read().decode("utf-8", "replace")
    return re.sub(r"\\[a-z]+-?\d* ?|[{}]", "", data) if fmt == "rtf" else data


def run(command, env=None, timeout=TIMEOUT, preexec=None):
    started = time.monotonic()
    try:
        p = subprocess.run(command, capture_output=True, timeout=timeout, env=env, preexec_fn=preexec)
        return p.returncode, (p.stdout + p.stderr).decode("utf-8", "replace"), time.monotonic() - started
    except subprocess.TimeoutExpired as e:
        return None, ((e.stdout or b"") + (e.stderr or b"")).decode("utf-8", "replace"), time.monotonic() - started


def check_messages(section, label, code, out):
    if code is None:
        finding(section, f"{label}: no terminó en {TIMEOUT} s")
        return
    if code < 0:
        finding(section, f"{label}: terminó por la señal {-code}: {out[-300:]!r}")
    elif code not in (0, 1, 2):
        finding(section, f"{label}: código de salida {code}")
    if CONTROL.search(out):
        finding(section, f"{label}: caracteres de control en los mensajes: {out[:200]!r}")
    match = ENGLISH.search(out)
    if match:
        finding(section, f"{label}: mensaje no español («{match.group(0)}»): {out[:300]!r}")


def no_temporaries(section, folder):
    for root, _, files in os.walk(folder):
        for name in files:
            if name.endswith(".tessuro.tmp"):
                finding(section, f"temporal que quedó: {os.path.join(root, name)!r}")


def environment():
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


# ---------------------------------------------------------------------------------------------
# Sections.

def section_inputs(tessuro, work, quick):
    section = "entradas"
    folder = os.path.join(work, "entradas")
    os.makedirs(folder)
    docs = hostile_inputs(folder)
    if quick:
        docs = dict(list(docs.items())[::8])
    for name, body in docs.items():
        with open(os.path.join(folder.encode(), name if isinstance(name, bytes) else name.encode()), "wb") as f:
            f.write(body)
    out = os.path.join(work, "salidas")
    os.makedirs(out)
    env = environment()
    jobs = []
    for i, name in enumerate(docs):
        source = os.path.join(folder.encode(), name if isinstance(name, bytes) else name.encode())
        for fmt in FORMATS:
            jobs.append((name, source, fmt, os.path.join(out, f"{i:03}.{fmt}")))

    def one(job):
        name, source, fmt, target = job
        code, text, seconds = run([tessuro, "--export", source, "-o", target], env=env)
        return job, code, text, seconds

    slowest = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for (name, source, fmt, target), code, text, seconds in pool.map(one, jobs):
            label = f"{name!r} → {fmt}"
            slowest.append((seconds, label))
            check_messages(section, label, code, text)
            if code == 0:
                if not os.path.exists(target):
                    finding(section, f"{label}: éxito sin archivo")
                elif not whole(target, fmt):
                    finding(section, f"{label}: salida incompleta")
                elif SENTINEL.split()[-1].rstrip(".") not in text_of(target, fmt):
                    finding(section, f"{label}: falta la última frase del documento")
            elif code is not None and os.path.exists(target) and not whole(target, fmt):
                finding(section, f"{label}: falló y dejó una salida incompleta")
            if fmt == "html" and code == 0 and os.path.exists(target):
                html = open(target, encoding="utf-8", errors="replace").read()
                hit = re.search(r"<script\b|<iframe\b|<object\b|<embed\b|\son[a-z]+\s*=|(?:href|src|action|formaction)\s*=\s*\"?\s*(?:javascript|vbscript|data:text)",
                                html, re.I)
                if hit:
                    finding(section, f"{label}: el HTML lleva «{hit.group(0)}»")
    no_temporaries(section, out)
    slowest.sort(reverse=True)
    print(f"  {len(docs)} entradas, {len(jobs)} conversiones; las más lentas: " +
          ", ".join(f"{label} {seconds:.1f} s" for seconds, label in slowest[:3]))
    return len(jobs)


def write_batch(folder, count):
    os.makedirs(folder)
    long_text = "".join(f"Párrafo {i} con **negrita**, `código` y $x^{i}$.\n\n" for i in range(3000))
    for i in range(count):
        body = long_text if i % 25 == 0 else f"# Documento {i}\n\nTexto del documento {i}.\n"
        with open(os.path.join(folder, f"d{i:03}.md"), "w", encoding="utf-8") as f:
            f.write(body + "\n" + SENTINEL + "\n")


def check_outputs(section, folder, fmt):
    broken = 0
    for root, _, files in os.walk(folder):
        for name in files:
            if name.endswith("." + fmt) and not whole(os.path.join(root, name), fmt):
                broken += 1
                finding(section, f"salida cortada: {os.path.join(root, name)}")
    return broken


def section_kills(tessuro, work, quick):
    section = "kill -9"
    batch = os.path.join(work, "lote")
    write_batch(batch, 500)
    rounds = 8 if quick else 60
    rng = random.Random(26)
    env = environment()
    for r in range(rounds):
        fmt = FORMATS[r % len(FORMATS)]
        out = os.path.join(work, f"lote-{fmt}")
        p = subprocess.Popen([tessuro, "--export", batch, "-o", out, "--to", fmt, "-j", "4"], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(rng.uniform(0.05, 3.0))
        p.send_signal(signal.SIGKILL)
        p.wait()
        if os.path.isdir(out):
            check_outputs(section, out, fmt)
    for fmt in FORMATS:
        out = os.path.join(work, f"lote-{fmt}")
        code, text, _ = run([tessuro, "--export", batch, "-o", out, "--to", fmt], env=env)
        check_messages(section, f"lote completo {fmt}", code, text)
        if code != 0:
            finding(section, f"el lote completo a {fmt} falló: {text[-300:]!r}")
        check_outputs(section, out, fmt)
        written = sum(name.endswith("." + fmt) for _, _, files in os.walk(out) for name in files)
        if written != 500:
            finding(section, f"el lote completo a {fmt} dejó {written} de 500 salidas")
        no_temporaries(section, out)
    return rounds + len(FORMATS)


class Mount:
    """A tmpfs mounted for one section and always unmounted after it."""

    def __init__(self, path, options):
        self.path, self.options = path, options

    def __enter__(self):
        os.makedirs(self.path, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", self.options, "none", self.path], check=True)
        return self.path

    def __exit__(self, *_):
        subprocess.run(["umount", self.path])


def section_disks(tessuro, work, quick):
    section = "discos"
    env = environment()
    batch = os.path.join(work, "lote-disco")
    write_batch(batch, 60)
    runs = 0
    for size in ("64k", "512k", "2m"):
        for fmt in FORMATS:
            with Mount(os.path.join(work, "lleno"), f"size={size}") as full:
                code, text, _ = run([tessuro, "--export", batch, "-o", os.path.join(full, "s"), "--to", fmt], env=env)
                runs += 1
                check_messages(section, f"disco de {size} → {fmt}", code, text)
                if code == 0:
                    continue  # it all fitted
                if "no queda espacio en el disco" not in text:
                    finding(section, f"disco lleno {size} → {fmt}: sin la causa: {text[-300:]!r}")
                check_outputs(section, full, fmt)
                no_temporaries(section, full)
    single = os.path.join(batch, "d000.md")
    with Mount(os.path.join(work, "ro"), "ro") as readonly:
        for fmt in FORMATS:
            code, text, _ = run([tessuro, "--export", single, "-o", os.path.join(readonly, "a." + fmt)], env=env)
            runs += 1
            check_messages(section, f"solo lectura → {fmt}", code, text)
            if code != 1 or "el sistema de archivos es de solo lectura" not in text:
                finding(section, f"solo lectura → {fmt}: {code} {text[-300:]!r}")
    # A folder the user may not write, and an output file the user may not replace.
    locked = os.path.join(work, "cerrada")
    os.makedirs(locked)
    shutil.copy(single, os.path.join(work, "legible.md"))
    os.chmod(work, 0o755)
    os.chmod(os.path.join(work, "legible.md"), 0o644)
    nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
    code, text, _ = run(nobody + [tessuro, "--export", os.path.join(work, "legible.md"), "-o", os.path.join(locked, "a.html")], env=env)
    runs += 1
    check_messages(section, "carpeta sin permiso", code, text)
    if code == 127 or "no hay permiso" not in text:
        finding(section, f"carpeta sin permiso: {code} {text[-300:]!r}")
    return runs


def memory_limited(limit):
    """A cgroup (v2 or v1) with a memory limit, or None where none can be made here."""
    for base, limit_file in (("/sys/fs/cgroup", "memory.max"), ("/sys/fs/cgroup/memory", "memory.limit_in_bytes")):
        if not os.path.exists(os.path.join(base, limit_file)) and not os.path.exists(os.path.join(base, "cgroup.procs")):
            continue
        group = os.path.join(base, f"tessuro-hostil-{os.getpid()}-{limit}")
        try:
            os.mkdir(group)
            with open(os.path.join(group, limit_file), "w") as f:
                f.write(str(limit))
            return group
        except OSError:
            try:
                os.rmdir(group)
            except OSError:
                pass
    return None


def section_memory(tessuro, work, quick):
    section = "memoria"
    env = environment()
    folder = os.path.join(work, "entradas")  # left by the inputs section
    heavy = ["una-imagen-muchas-grafias.md", "imagen-repetida.md", "imagen-grande.png.md", "imagen-bomba.png.md",
             "imagen-cabecera.bmp.md", "linea-1M.md", "estilos-200000.md", "autoenlaces-200000.md", "tabla-filas.md",
             "html-anidado.md", "formula-llaves.md", "notas.md"]
    heavy = [os.path.join(folder, h) for h in heavy if os.path.exists(os.path.join(folder, h))]
    runs = 0
    for limit in (512 << 20, 1 << 30):
        label = f"{limit >> 20} MB"
        group = memory_limited(limit)
        limits = []
        if group:
            def enter(group=group):
                with open(os.path.join(group, "cgroup.procs"), "w") as f:
                    f.write(str(os.getpid()))
            limits.append(("cgroup", enter))
        else:
            print(f"  (sin cgroup de memoria aquí; solo el límite de espacio de direcciones)")
        limits.append(("prlimit", None))
        for kind, enter in limits:
            for source in heavy:
                for fmt in FORMATS:
                    target = os.path.join(work, "memoria", f"{os.path.basename(source)}.{fmt}")
                    os.makedirs(os.path.dirname(target), exist_ok=True)
                    command = [tessuro, "--export", source, "-o", target]
                    if kind == "prlimit":
                        command = ["prlimit", f"--as={limit}", "--"] + command
                    code, text, _ = run(command, env=env, preexec=enter)
                    runs += 1
                    tag = f"{kind} {label}: {os.path.basename(source)} → {fmt}"
                    check_messages(section, tag, code, text)
                    if code not in (0, 1):
                        continue
                    if code == 1 and "memoria" not in text and "imagen" not in text:
                        finding(section, f"{tag}: falló sin decir por qué: {text[-300:]!r}")
                    if os.path.exists(target) and not whole(target, fmt):
                        finding(section, f"{tag}: salida incompleta")
            if quick:
                break
        if group:
            os.rmdir(group)
    return runs


def main():
    args = [a for a in sys.argv[1:] if a != "--quick"]
    quick = "--quick" in sys.argv
    if not args:
        print(__doc__)
        return 2
    tessuro = os.path.abspath(args[0])
    work = os.path.abspath(args[1]) if len(args) > 1 else tempfile.mkdtemp(prefix="tessuro-hostil-")
    os.makedirs(work, exist_ok=True)
    if os.geteuid() != 0:
        print("Necesita root (montajes, límites de memoria, otro usuario).")
        return 2
    total = 0
    for name, section in (("entradas", section_inputs), ("kill -9", section_kills), ("discos", section_disks),
                          ("memoria", section_memory)):
        before = len(findings)
        started = time.monotonic()
        print(f"== {name}", flush=True)
        runs = section(tessuro, work, quick)
        total += runs
        print(f"  {runs} ejecuciones, {len(findings) - before} hallazgos, {time.monotonic() - started:.0f} s", flush=True)
    print(f"{total} ejecuciones, {len(findings)} hallazgos; carpeta {work}")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
