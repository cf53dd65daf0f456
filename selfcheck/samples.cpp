/*
 * Builds the sample texts as Markdown string literals. The self-check looks for particular words,
 * headings and links in them, so an edit here can require a change there.
 */
#include "selfcheck/samples.h"
#include "shell/welcome.h"

std::string formatSample() {
  // The adjacent literals join into one before the + applies. The list starts at 3 and ausente.png
  // has no file written by the self-check, which exercises a list that does not start at 1 and a
  // missing picture.
  return welcomeText() +
         "\n"
         "## Prueba de formatos\n"
         "\n"
         "Español: áéíóú ñ € y 中文. **Negrita con *cursiva anidada*** y ~~tachado~~. &amp; &#x1F600;\n"
         "\n"
         "3. Tercero\n"
         "4. Cuarto\n"
         "   - Anidado\n"
         "\n"
         "- [x] Hecho\n"
         "- [ ] Pendiente\n"
         "\n"
         "[Un enlace](https://example.com/?x=1&y=2) y <https://example.org/docs>.\n"
         "\n"
         "![Imagen local](prueba.png)\n"
         "\n"
         "![Ausente](ausente.png)\n"
         "\n"
         "[No ejecutar](javascript:alert%281%29)\n"
         "\n"
         "<script>alert(1)</script>\n";
}

std::string formulaSample() {
  // Backslashes are doubled for C++, so "\\frac" reaches the parser as \frac. The heading and link
  // at the end must stay after the formulas, where the self-check tests positions.
  return "# Fórmulas matemáticas\n"
         "\n"
         "Esta es una fórmula en línea: $E = mc^2$, la equivalencia entre masa y energía.\n"
         "\n"
         "El área de un círculo es $A = \\pi r^2$, donde $r$ es el radio.\n"
         "\n"
         "La solución de la ecuación cuadrática: $x = \\frac{-b \\pm \\sqrt{b^2 - 4ac}}{2a}$\n"
         "\n"
         "$$\n"
         "\\left(\\sum_{k=1}^{n} a_k b_k\\right)^2 \\leq \\left(\\sum_{k=1}^{n}a_k^2\\right)"
         "\\left(\\sum_{k=1}^{n}b_k^2\\right)\n"
         "$$\n"
         "\n"
         "```math\n"
         "\\sqrt[3]{x_1 + \\frac{a}{b}} = \\alpha + \\beta\n"
         "```\n"
         "\n"
         "El código no se interpreta: `$x^2$`. Un dólar escapado: \\$20.\n"
         "\n"
         "## Después de las fórmulas\n"
         "\n"
         "[Enlace posterior](https://example.net/math)\n";
}

std::string largeSample() {
  const std::string one = formatSample();
  std::string out;
  // Reserving the full length up front spares the loop repeated reallocation.
  out.reserve(one.size() * 150);
  for (int i = 0; i < 150; ++i) out += one;
  return out;
}
