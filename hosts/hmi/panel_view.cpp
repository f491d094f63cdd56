#include "hosts/hmi/panel_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

#include "hosts/hmi/footer_widget.h"
#include "hosts/hmi/header_widget.h"
#include "hosts/hmi/ini_input_widget.h"
#include "hosts/hmi/input_mask_widget.h"
#include "platform/failure.h"
#include "platform/runtime_elements.h"

namespace morvantis::hmi {

namespace {

constexpr float kTwips = 15;

int px(float twips) {
  return static_cast<int>(std::lround(twips / kTwips));
}

QString shown(const Value& v) {
  try {
    return v.isEmpty() ? QString() : QString::fromStdString(v.toString());
  } catch (const Failure&) {
    return QStringLiteral("#");
  }
}

// The caption's font size: its font class ("LSU10") when it has one.
float captionSize(const LanguageCaption& c) {
  const std::string& fc = c.FontClass();
  if (fc.size() > 3) {
    try {
      return std::stof(fc.substr(3));
    } catch (const std::exception&) {
    }
  }
  return c.font().size;
}

void drawField(QPainter& p, const QRect& r, const QColor& back, const QColor& fore,
               const QFont& font, const QString& text) {
  p.fillRect(r, back);
  p.setPen(QColor(0x80, 0x80, 0x80));
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(Qt::white);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  p.setFont(font);
  p.setPen(fore);
  p.drawText(r.adjusted(2, 0, -3, 0), Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, text);
}

}  // namespace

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
  for (Element* e : panel_.elements()) {
    if (!e->hasPlace()) continue;
    switch (e->kind()) {
      case ElementKind::Header:
        if (companions.header) adopt(header_ = companions.header(*e, this));
        break;
      case ElementKind::Footer:
        if (companions.footer) adopt(footer_ = companions.footer(*e, this));
        break;
      case ElementKind::InputMask:
        inputMaskElement_ = e;
        if (e->visible()) inputMask();
        break;
      case ElementKind::IniInput:
        iniInputElement_ = e;
        if (e->visible()) iniInput();
        break;
      default:
        drawn_.push_back(e);
        break;
    }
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

const QFont& PanelView::font(const std::string& family, float points) {
  auto key = std::make_pair(family, points);
  auto it = fonts_.find(key);
  if (it == fonts_.end()) it = fonts_.emplace(key, qtFont(family, points)).first;
  return it->second;
}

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
  // One update for all that changed: the repaint manager merges each call.
  QRegion dirty;
  for (Element* e : drawn_) {
    auto it = seen_.find(e);
    if (it != seen_.end() && it->second.revision == e->revision()) continue;
    QRect now = pixels(*e).adjusted(-3, -3, 3, 3);
    if (it != seen_.end()) {
      if (it->second.rect != now) dirty += it->second.rect;
      it->second = {e->revision(), now};
    } else {
      seen_[e] = {e->revision(), now};
    }
    dirty += now;
  }
  if (!dirty.isEmpty()) update(dirty);
  if (inputMaskElement_ && inputMaskElement_->visible()) inputMask();
  if (iniInputElement_ && iniInputElement_->visible()) iniInput();
  for (auto* c : companions_)
    if (c) c->follow();
}

void PanelView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setLayoutDirection(Qt::LeftToRight);
  PanelSurface& s = panel_.surface();
  const QImage& bg = images_.image(s.picture());
  // The background area by area, before the clip is set: each area lies in
  // the region, and drawing through a clip of many rectangles is slow.
  const QColor back = qtColour(s.backColor());
  const bool opaque = !bg.isNull() && !bg.hasAlphaChannel();
  for (const QRect& area : event->region()) {
    if (!opaque || !bg.rect().contains(area)) p.fillRect(area, back);
    if (!bg.isNull()) p.drawImage(area.topLeft(), bg, area);
  }
  p.setClipRegion(event->region());
  for (Element* e : drawn_) {
    if (!e->visible()) continue;
    QRect r = pixels(*e);
    if (!event->region().intersects(r.adjusted(-3, -3, 3, 3))) continue;
    draw(p, *e);
  }
}

// Reads the element only through its const side: the mutable accessors
// (font()) count as changes and would repaint it again.
void PanelView::draw(QPainter& p, const Element& e) {
  QRect r = pixels(e);
  switch (e.kind()) {
    case ElementKind::Label: {
      const auto& l = static_cast<const Label&>(e);
      p.fillRect(r, qtColour(l.backColor()));
      p.setFont(font(l.font().name, l.font().size));
      p.setPen(qtColour(l.foreColor()));
      int align = l.alignment() == 1   ? Qt::AlignRight
                  : l.alignment() == 2 ? Qt::AlignHCenter
                                       : Qt::AlignLeft;
      p.drawText(r.adjusted(1, 0, -1, 0), align | Qt::AlignVCenter | Qt::TextSingleLine,
                 QString::fromStdString(l.caption()));
      break;
    }
    case ElementKind::Image: {
      const auto& i = static_cast<const Image&>(e);
      const QImage& img = images_.image(i.picture());
      if (img.isNull()) break;
      // Clipped to the element also when the picture fits: the clip leaves
      // out at once the pictures beside a change, which the paint region
      // only touches.
      p.save();
      p.setClipRect(r, Qt::IntersectClip);
      p.drawImage(r.topLeft(), img);
      p.restore();
      break;
    }
    case ElementKind::Shape: {
      const auto& sh = static_cast<const Shape&>(e);
      int w = std::max(1, sh.borderWidth());
      QPen pen(qtColour(sh.borderColor()), w);
      pen.setCapStyle(Qt::FlatCap);
      // Dotted: short even dots; dash-dot: long dashes between dots.
      if (sh.borderStyle() == BorderStyle::Dot) pen.setDashPattern({1, 1});
      if (sh.borderStyle() == BorderStyle::DashDot) pen.setDashPattern({4, 1.5, 1, 1.5});
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(r).adjusted(w / 2.0, w / 2.0, -w / 2.0, -w / 2.0));
      break;
    }
    case ElementKind::VarIn: {
      const auto& f = static_cast<const VarIn&>(e);
      drawField(p, r, f.enabled() ? Qt::white : QColor(0xe8, 0xe8, 0xe8), qtColour(f.foreColor()),
                font(f.font().name, f.font().size), shown(f.Wert()));
      break;
    }
    case ElementKind::VarOut: {
      const auto& f = static_cast<const VarOut&>(e);
      drawField(p, r, QColor(0xf4, 0xf4, 0xec), Qt::black, font(f.font().name, f.font().size),
                shown(f.Wert()));
      break;
    }
    case ElementKind::LanguageCaption: {
      const auto& c = static_cast<const LanguageCaption&>(e);
      int a = c.Alignment();
      bool rtl = c.rightToLeft() || a >= 3;
      int base = a % 3;
      int align = base == 1 ? Qt::AlignHCenter : base == 2 ? Qt::AlignRight : Qt::AlignLeft;
      // The right-to-left codes start at the right edge.
      if (a >= 3) align = base == 1 ? Qt::AlignHCenter : base == 2 ? Qt::AlignLeft : Qt::AlignRight;
      p.setFont(font(c.font().name, captionSize(c)));
      p.setPen(Qt::black);
      // Absolute: the right-to-left direction must not mirror the alignment again.
      QTextOption opt(Qt::Alignment(align | Qt::AlignVCenter | Qt::AlignAbsolute));
      opt.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
      opt.setWrapMode(c.Mehrzeilig() == 1 ? QTextOption::WordWrap : QTextOption::NoWrap);
      p.drawText(QRectF(r.adjusted(2, 0, -2, 0)), QString::fromStdString(c.text()), opt);
      break;
    }
    default:
      break;
  }
}

void PanelView::mousePressEvent(QMouseEvent* e) {
  QPoint at = e->position().toPoint();
  // The topmost visible element that takes the action; a disabled one takes
  // it and does nothing.
  for (auto it = drawn_.rbegin(); it != drawn_.rend(); ++it) {
    Element& el = **it;
    if (!el.visible() || !pixels(el).contains(at)) continue;
    bool handled = true;
    switch (el.kind()) {
      case ElementKind::Label:
        if (el.enabled()) static_cast<Label&>(el).click();
        break;
      case ElementKind::Image:
        if (el.enabled()) static_cast<Image&>(el).click();
        break;
      case ElementKind::VarOut:
        if (el.enabled()) static_cast<VarOut&>(el).click();
        break;
      case ElementKind::LanguageCaption:
        if (el.enabled()) static_cast<LanguageCaption&>(el).click();
        break;
      case ElementKind::VarIn: {
        std::int16_t button = e->button() == Qt::RightButton    ? 2
                              : e->button() == Qt::MiddleButton ? 4
                                                                : 1;
        std::int16_t shift = (e->modifiers() & Qt::ShiftModifier ? 1 : 0) |
                             (e->modifiers() & Qt::ControlModifier ? 2 : 0) |
                             (e->modifiers() & Qt::AltModifier ? 4 : 0);
        QRect r = pixels(el);
        if (el.enabled())
          static_cast<VarIn&>(el).mouseDown(button, shift, float(at.x() - r.left()) * kTwips,
                                            float(at.y() - r.top()) * kTwips);
        break;
      }
      default:
        handled = false;
        break;
    }
    if (handled) break;
  }
  if (acted) acted();
}

}  // namespace morvantis::hmi
