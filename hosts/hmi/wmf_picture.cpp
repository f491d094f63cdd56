// The one place that speaks libwmf.
#include "hosts/hmi/wmf_picture.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>

#include <memory>
#include <stdexcept>

namespace morvantis::hmi {

namespace {

// Turns a libwmf error code into the text that fail() puts behind the file's path. The default
// branch keeps codes without a case of their own from ending in an empty message.
std::string reason(wmf_error_t e) {
  switch (e) {
    case wmf_E_None:
      return "no error";
    case wmf_E_InsMem:
      return "out of memory";
    case wmf_E_BadFile:
      return "not a readable metafile";
    case wmf_E_BadFormat:
      return "not a valid metafile";
    case wmf_E_EOF:
      return "unexpected end of the file";
    case wmf_E_DeviceError:
      return "the drawing device failed";
    case wmf_E_Glitch:
      return "a fault inside libwmf";
    case wmf_E_Assert:
      return "an assertion inside libwmf";
    default:
      return "an unknown libwmf error";
  }
}

// libwmf wants a font before it plays anything, and by default looks only
// for GhostScript's Type 1 fonts, which a station often lacks: without one
// it draws nothing. The metafiles here draw shapes, so any face will do;
// DejaVu comes with Qt's own dependencies.
char* dirs[] = {const_cast<char*>("/usr/share/fonts/truetype/dejavu"),
                const_cast<char*>("/usr/share/fonts/dejavu"),
                const_cast<char*>("/usr/share/fonts/TTF"), nullptr};
// Maps three PostScript font names to DejaVu files, to be found in one of the directories of dirs.
// The table carries no count, so the null row at its end is what stops the search.
wmfMapping faces[] = {
    {const_cast<char*>("Times-Roman"), const_cast<char*>("DejaVuSerif.ttf"), FT_ENCODING_NONE},
    {const_cast<char*>("Helvetica"), const_cast<char*>("DejaVuSans.ttf"), FT_ENCODING_NONE},
    {const_cast<char*>("Courier"), const_cast<char*>("DejaVuSansMono.ttf"), FT_ENCODING_NONE},
    {nullptr, nullptr, FT_ENCODING_NONE}};

// Lets a unique_ptr destroy the API on each way out of renderWmf, the throws of fail() included.
struct ApiDeleter {
  void operator()(wmfAPI* api) const { wmf_api_destroy(api); }
};

}  // namespace

PictureHandle renderWmf(const std::string& fullPath, const std::string& relativeName, int width,
                        int height) {
  // Does not return: it throws with the path in front, so the code after a failed check runs on
  // success alone.
  auto fail = [&](const std::string& what) { throw std::runtime_error(fullPath + ": " + what); };
  if (width <= 0 || height <= 0) fail("no size to draw the metafile at");

  wmfAPI_Options options{};
  options.function = wmf_gd_function;
  wmfAPI* raw = nullptr;
  options.fontdirs = dirs;
  options.font.ps = faces;
  // The flags tell libwmf which fields of options to read; a field filled in without its flag is
  // ignored.
  wmf_error_t e = wmf_api_create(
      &raw, WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_FONTDIRS | WMF_OPT_FONTMAP,
      &options);
  if (e != wmf_E_None) {
    // No unique_ptr owns the API yet, so a half-made one has to be destroyed by hand before fail()
    // throws.
    if (raw) wmf_api_destroy(raw);
    fail(reason(e));
  }
  std::unique_ptr<wmfAPI, ApiDeleter> api(raw);

  if ((e = wmf_file_open(api.get(), fullPath.c_str())) != wmf_E_None) fail(reason(e));
  wmfD_Rect bbox{};
  // The scan finds the bounding box that both the drawing device and wmf_play need, so it has to
  // come first.
  if ((e = wmf_scan(api.get(), 0, &bbox)) != wmf_E_None) {
    wmf_file_close(api.get());
    fail(reason(e));
  }
  // This data belongs to the API, so the pixels must be copied out before api goes out of scope.
  wmf_gd_t* gd = WMF_GD_GetData(api.get());
  gd->type = wmf_gd_image;
  gd->bbox = bbox;
  gd->width = static_cast<unsigned>(width);
  gd->height = static_cast<unsigned>(height);
  e = wmf_play(api.get(), 0, &bbox);
  wmf_file_close(api.get());
  if (e != wmf_E_None || !gd->gd_image) fail(reason(e));

  const int* pixels = wmf_gd_image_pixels(gd->gd_image);
  if (!pixels) fail("libwmf gave no pixels");
  auto pic = std::make_shared<Picture>();
  pic->name = relativeName;
  pic->width = width;
  pic->height = height;
  // Both factors are widened before multiplying, so a large picture does not overflow int. Each
  // pixel takes four bytes: red, green, blue, opacity.
  pic->pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
       ++i) {
    // gd true colour: 7 bits of transparency (127 clear) over 0xRRGGBB.
    unsigned p = static_cast<unsigned>(pixels[i]);
    unsigned alpha = (p >> 24) & 0x7F;
    pic->pixels[i * 4 + 0] = static_cast<std::uint8_t>((p >> 16) & 0xFF);
    pic->pixels[i * 4 + 1] = static_cast<std::uint8_t>((p >> 8) & 0xFF);
    pic->pixels[i * 4 + 2] = static_cast<std::uint8_t>(p & 0xFF);
    // Scales 0..127 transparency to 255..0 opacity, rounding to nearest: 0 gives 255, 127 gives 0,
    // and 64 gives 255 - 16383 / 127 = 126.
    pic->pixels[i * 4 + 3] = static_cast<std::uint8_t>(255 - (alpha * 255 + 63) / 127);
  }
  return pic;
}

}  // namespace morvantis::hmi
