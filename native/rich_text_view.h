// Loading the RTF writer's output into a rich text control and relating the writer's
// character positions to the control's.
#pragma once

#include <string>
#include <string_view>

#include "md/document.h"
#include "md/writers/rtf.h"
#include "native/rich_edit.h"

namespace native {

// Loads rtf into the control with math zones and a storage for pictures. Throws
// std::runtime_error("No se pudo representar el documento.") when the control rejects it.
void streamRtf(RichEdit& control, std::string_view rtf);

// Moves the document's heading and the writer's link positions onto the control's text, by finding the
// writer's text segments in order; links whose ends have no place get -1, -1. Links with a
// web or mail scheme, and links starting with "#", become active links of the control.
void mapPositions(RichEdit& control, md::RtfText& written, md::Document& document);

// The whole text of the control as a plain text: paragraph ends and line breaks as line
// feeds, table cell ends as tabs.
std::u16string controlText(const RichEdit& control);

}  // namespace native
