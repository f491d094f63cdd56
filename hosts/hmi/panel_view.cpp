#include "hosts/hmi/panel_view.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "hosts/hmi/footer_widget.h"
#include "hosts/hmi/header_widget.h"
#include "hosts/hmi/ini_input_widget.h"
#include "hosts/hmi/input_mask_widget.h"
#include "platform/controls.h"
#include "platform/element_visitor.h"
#include "platform/runtime_elements.h"

namespace morvantis::hmi {

namespace {

constexpr float kTwips = 15;

int px(float twips) {
  return static_cast<int>(std::lround(twips / kTwips));
}

// QRect::intersects for valid rectangles, inline: asked for every element
// and area of every frame.
bool overlap(const QRect& a, const QRect& b) {
  return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() &&
         b.top() <= a.bottom();
}

void drawMarks(QPainter& p, const QRect& r, unsigned marks) {
  if (marks & unsigned(PanelView::Mark::NoPicture)) {
    // A box with both diagonals on a light ground: never mistaken for a bit.
    const QRectF box = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillRect(r, QColor(0xF0, 0xF0, 0xF0));
    p.setPen(QPen(QColor(0xC0, 0x00, 0x00), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
    p.drawLine(box.topLeft(), box.bottomRight());
    p.drawLine(box.topRight(), box.bottomLeft());
  }
  if (marks & unsigned(PanelView::Mark::Stale)) {
    p.fillRect(r, QColor(0x80, 0x80, 0x80, 0x70));
    p.fillRect(r, QBrush(QColor(0x40, 0x40, 0x40, 0x90), Qt::BDiagPattern));
  }
  if (marks & unsigned(PanelView::Mark::NotWritten)) {
    p.setPen(QPen(QColor(0xD0, 0x10, 0x10), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(r).adjusted(1, 1, -1, -1));
  }
  if (marks & unsigned(PanelView::Mark::NotConfirmed)) {
    QPen pen(QColor(0xE8, 0x90, 0x00), 2);
    pen.setDashPattern({3, 2});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(r).adjusted(1, 1, -1, -1));
  }
}

// The parts of `area` that none of `covers` (each within the area) hides, as
// few rectangles as the common cases need: each is a drawing call.
void uncovered(const QRect& area, std::vector<QRect>& covers, std::vector<QRect>& parts) {
  parts.clear();
  if (covers.empty()) {
    parts.push_back(area);
    return;
  }
  const bool rows = std::all_of(covers.begin(), covers.end(), [&](const QRect& c) {
    return c.top() == area.top() && c.bottom() == area.bottom();
  });
  if (rows) {
    // Side by side, each as high as the area (a row of bit pictures): the gaps.
    std::sort(covers.begin(), covers.end(),
              [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    int x = area.left();
    for (const QRect& c : covers) {
      if (c.left() > x)
        parts.emplace_back(QPoint(x, area.top()), QPoint(c.left() - 1, area.bottom()));
      x = std::max(x, c.right() + 1);
    }
    if (x <= area.right()) parts.emplace_back(QPoint(x, area.top()), area.bottomRight());
    return;
  }
  if (covers.size() == 1) {
    // One inside the area (a label and its margin): the frame around it.
    const QRect& c = covers.front();
    if (c.top() > area.top()) parts.emplace_back(area.topLeft(), QPoint(area.right(), c.top() - 1));
    if (c.left() > area.left())
      parts.emplace_back(QPoint(area.left(), c.top()), QPoint(c.left() - 1, c.bottom()));
    if (c.right() < area.right())
      parts.emplace_back(QPoint(c.right() + 1, c.top()), QPoint(area.right(), c.bottom()));
    if (c.bottom() < area.bottom())
      parts.emplace_back(QPoint(area.left(), c.bottom() + 1), area.bottomRight());
    return;
  }
  QRegion ground(area);
  for (const QRect& c : covers) ground -= c;
  parts.assign(ground.begin(), ground.end());
}

}  // namespace

// Gives each element its place in the view: the companion controls become
// child widgets, the elements the view draws get their painter.
class PanelView::Placer : public ElementVisitor {
 public:
  explicit Placer(PanelView& view) : v_(view) {}
  void visit(Header& e) override {
    if (v_.make_.header) v_.adopt(v_.header_ = v_.make_.header(e, &v_));
  }
  void visit(Footer& e) override {
    if (v_.make_.footer) v_.adopt(v_.footer_ = v_.make_.footer(e, &v_));
  }
  void visit(InputMask& e) override {
    v_.inputMaskElement_ = &e;
    if (e.visible()) v_.inputMask();
  }
  void visit(IniInput& e) override {
    v_.iniInputElement_ = &e;
    if (e.visible()) v_.iniInput();
  }

 private:
  PanelView& v_;
};

QRect PanelView::pixels(const Element& e) {
  // Edges to the nearest pixel, so that neighbours meet without a gap.
  int l = px(e.left()), t = px(e.top());
  return QRect(l, t, px(e.left() + e.width()) - l, px(e.top() + e.height()) - t);
}

PanelView::PanelView(PanelInstance& panel, const Companions& companions, QWidget* parent)
    : QWidget(parent), panel_(panel), make_(companions) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The panel lays itself out (its right-to-left captions have their own
  // alignment codes); only the companion controls follow the language.
  language_ = QApplication::layoutDirection();
  setLayoutDirection(Qt::LeftToRight);
  Placer placer(*this);
  for (Element* e : panel_.elements()) {
    if (!e->hasPlace()) continue;
    if (auto painter = painterFor(*e, resources_))
      drawn_.push_back(
          {e, std::move(painter), ~std::uint64_t{0}, QRect(), ~std::uint64_t{0}, QRect(), 0});
    else
      e->accept(placer);
  }
  refresh();
}

void PanelView::adopt(CompanionWidget* c) {
  if (!c) return;
  companions_.push_back(c);
  c->setLayoutDirection(language_);
  c->acted = [this] {
    if (acted) acted();
  };
}

InputMaskWidget* PanelView::inputMask(bool make) {
  if (!inputMask_ && make && inputMaskElement_ && make_.inputMask) {
    adopt(inputMask_ = make_.inputMask(*inputMaskElement_, this));
    if (inputMask_) inputMask_->follow();
  }
  return inputMask_;
}

IniInputWidget* PanelView::iniInput(bool make) {
  if (!iniInput_ && make && iniInputElement_ && make_.iniInput) {
    adopt(iniInput_ = make_.iniInput(*iniInputElement_, this));
    if (iniInput_) iniInput_->follow();
  }
  return iniInput_;
}

PanelView::~PanelView() = default;

void PanelView::refresh() {
  PanelSurface& s = panel_.surface();
  if (s.revision() != surfaceSeen_) {
    surfaceSeen_ = s.revision();
    QSize size(std::max(1, px(s.width())), std::max(1, px(s.height())));
    if (size != size_) {
      size_ = size;
      setFixedSize(size);
    }
    update();
  }
  // What changed, as few rectangles as cover it: neighbours (a row of bit
  // pictures) merge into one, so that the region stays a short list that
  // is cheap to build and to paint area by area.
  std::vector<QRect> dirty;
  auto add = [&dirty](QRect r) {
    for (auto it = dirty.begin(); it != dirty.end();) {
      // Also side by side in one row across a narrow gap: one area costs a
      // clip, the gap's ground less.
      const bool row = it->top() == r.top() && it->bottom() == r.bottom() &&
                       r.left() - it->right() <= 8 && it->left() - r.right() <= 8;
      if (row || it->adjusted(0, 0, 1, 1).intersects(r)) {
        r |= *it;
        dirty.erase(it);
        it = dirty.begin();
      } else {
        ++it;
      }
    }
    dirty.push_back(r);
  };
  for (Drawn& d : drawn_) {
    if (d.revision == d.element->revision()) continue;
    const int m = d.painter->margin();
    QRect now = pixels(*d.element).adjusted(-m, -m, m, m);
    if (!d.rect.isNull() && d.rect != now) add(d.rect);
    d.revision = d.element->revision();
    d.rect = now;
    add(now);
  }
  if (!dirty.empty()) {
    QRegion region;
    for (const QRect& r : dirty) region += r;
    update(region);
  }
  if (inputMaskElement_ && inputMaskElement_->visible()) inputMask();
  if (iniInputElement_ && iniInputElement_->visible()) iniInput();
  for (auto* c : companions_)
    if (c) c->follow();
}

const QRect& PanelView::Drawn::place() {
  if (placedRevision != element->revision()) {
    placed = pixels(*element);
    placedRevision = element->revision();
  }
  return placed;
}

void PanelView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setLayoutDirection(Qt::LeftToRight);
  PanelSurface& s = panel_.surface();
  const QImage& bg = resources_.image(s.picture());
  const QColor back = qtColour(s.backColor());
  const bool opaque = !bg.isNull() && !bg.hasAlphaChannel();
  // The elements the region touches, with what a change of each repaints.
  const QRegion& region = event->region();
  const QRect bounds = region.boundingRect();
  touched_.clear();
  for (std::size_t i = 0; i < drawn_.size(); ++i) {
    Drawn& d = drawn_[i];
    if (!d.element->visible()) continue;
    const int m = d.painter->margin();
    d.place();
    if (d.element->kind() == ElementKind::LanguageCaption &&
        !d.painter->covers(pixels(*d.element)).isEmpty())
      d.placed = clearOfValues(i, pixels(*d.element));
    QRect margin = d.placed.adjusted(-m, -m, m, m);
    if (overlap(margin, bounds)) touched_.push_back({margin, &d});
  }
  // Area by area, each clipped to its rectangle: a clip of one rectangle is
  // cheap for every drawing call, a clip of many is not.
  for (const QRect& area : region) {
    p.setClipRect(area);
    // The ground only where no element covers it with opaque pixels: those
    // are copied over whatever lies below, so the ground would be drawn for
    // nothing (most of a row of bit pictures).
    // Over many elements (a whole frame) working out the pieces would cost
    // more than the blit it saves: the ground goes under all of it then.
    covers_.clear();
    for (const auto& [margin, d] : touched_)
      if (overlap(margin, area))
        if (QRect c = d->painter->covers(d->placed) & area; !c.isEmpty()) covers_.push_back(c);
    if (covers_.size() > 16) covers_.clear();
    uncovered(area, covers_, ground_);
    for (const QRect& part : ground_) {
      if (!opaque || !bg.rect().contains(part)) p.fillRect(part, back);
      if (!bg.isNull()) p.drawImage(part.topLeft(), bg, part);
    }
    for (const auto& [margin, d] : touched_)
      if (overlap(margin, area)) {
        d->painter->paint(p, d->placed);
        if (d->marks) drawMarks(p, d->placed, d->marks);
      }
  }
}

QRect PanelView::clearOfValues(std::size_t i, const QRect& band) {
  // The pieces of the band between the values below it.
  std::vector<std::pair<int, int>> free{{band.left(), band.right()}};
  for (std::size_t j = 0; j < i; ++j) {
    const Element& e = *drawn_[j].element;
    const ElementKind k = e.kind();
    if (!e.visible() || (k != ElementKind::Label && k != ElementKind::VarIn &&
                         k != ElementKind::VarOut && k != ElementKind::Image))
      continue;
    const QRect v = pixels(e);
    if (!overlap(v, band)) continue;
    std::vector<std::pair<int, int>> left;
    for (auto [a, b] : free) {
      if (a < v.left()) left.push_back({a, std::min(b, v.left() - 1)});
      if (b > v.right()) left.push_back({std::max(a, v.right() + 1), b});
    }
    free.swap(left);
  }
  if (free.size() == 1 && free[0] == std::make_pair(band.left(), band.right())) return band;
  if (free.empty()) return {};
  // The piece at the text's own edge where the text fits in it, else the widest.
  const auto& caption = static_cast<const LanguageCaption&>(*drawn_[i].element);
  const CaptionLook look = captionLook(caption, resources_, band);
  const int needs = QFontMetrics(look.font).horizontalAdvance(look.text) + 6;
  const Qt::Alignment a = look.option.alignment();
  auto widest = std::max_element(free.begin(), free.end(), [](auto x, auto y) {
    return x.second - x.first < y.second - y.first;
  });
  auto chosen = a & Qt::AlignLeft ? free.begin() : a & Qt::AlignRight ? free.end() - 1 : widest;
  if (chosen->second - chosen->first + 1 < needs) chosen = widest;
  return QRect(QPoint(chosen->first, band.top()), QPoint(chosen->second, band.bottom()));
}

QRect PanelView::drawnPlace(const Element& e) const {
  for (const Drawn& d : drawn_)
    if (d.element == &e) return d.placed;
  return {};
}

void PanelView::setMark(const Element& e, Mark mark, bool on) {
  for (Drawn& d : drawn_) {
    if (d.element != &e) continue;
    unsigned marks = on ? d.marks | unsigned(mark) : d.marks & ~unsigned(mark);
    if (marks == d.marks) return;
    d.marks = marks;
    const int m = d.painter->margin();
    update(d.place().adjusted(-m, -m, m, m));
    return;
  }
}

bool PanelView::marked(const Element& e, Mark mark) const {
  for (const Drawn& d : drawn_)
    if (d.element == &e) return (d.marks & unsigned(mark)) != 0;
  return false;
}

void PanelView::mousePressEvent(QMouseEvent* e) {
  QPoint at = e->position().toPoint();
  // The topmost visible element that takes the press.
  for (auto it = drawn_.rbegin(); it != drawn_.rend(); ++it) {
    if (!it->element->visible()) continue;
    QRect r = pixels(*it->element);
    if (r.contains(at) && it->painter->press(*e, r)) break;
  }
  if (acted) acted();
}

}  // namespace morvantis::hmi
