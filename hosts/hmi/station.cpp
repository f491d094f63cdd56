#include "hosts/hmi/station.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <cmath>
#include <exception>

#include "hosts/hmi/cached_decoder.h"
#include "hosts/hmi/footer_widget.h"
#include "hosts/hmi/header_widget.h"
#include "hosts/hmi/ini_input_widget.h"
#include "hosts/hmi/input_mask_widget.h"
#include "hosts/hmi/panel_view.h"
#include "panel/names.h"
#include "runtime/channels/channel_file.h"
#include "runtime/channels/simulated/simulated_plc.h"

namespace morvantis::hmi {

namespace {

// The standard host with decoded pictures kept while their files stay.
class HmiHost : public StandardHost {
 public:
  explicit HmiHost(Config config) : StandardHost(std::move(config)) {}
  PictureDecoder& pictures() override { return cached_; }
  void nextTurn() { cached_.nextTurn(); }

 private:
  CachedDecoder cached_{StandardHost::pictures()};
};

}  // namespace

std::unique_ptr<Station> Station::create(const Project& project, const Options& options,
                                         std::string& error) {
  std::unique_ptr<Station> s(new Station(project, options));
  if (!s->startUp(error)) return nullptr;
  return s;
}

Station::Station(const Project& project, const Options& options)
    : project_(project), options_(options) {
  setWindowTitle(QStringLiteral("Morvantis HMI"));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0x30, 0x3c, 0x48));
  setPalette(pal);
  setAutoFillBackground(true);
}

Station::~Station() {
  host_->dispatcher().setWakeUp(nullptr);
  if (channel_) channel_->stop();
  destroyPanel();
  if (machineToken_) host_->store().unsubscribe(machineToken_);
  if (levelToken_) host_->store().unsubscribe(levelToken_);
}

QString Station::controlText(const char* key, const char* fallback) const {
  std::string k = std::string("@Controls.") + key;
  const LanguageTexts& t = host_->texts();
  return QString::fromStdString(t.has(k) ? t.text(k) : fallback);
}

bool Station::startUp(std::string& error) {
  StandardHost::Config config;
  config.root = project_.tree;
  config.permission = project_.permission;
  config.twipsX = config.twipsY = 15;
  host_ = std::make_unique<HmiHost>(config);

  const ProjectLanguage* language = project_.findLanguage(project_.language);
  if (!language) {
    error = project_.file + ": the language \"" + project_.language + "\" is not in the project";
    return false;
  }
  auto texts = loadLanguage(*language);
  if (!texts) {
    error = texts.error().text();
    return false;
  }
  host_->texts() = std::move(*texts);
  QApplication::setLayoutDirection(host_->texts().rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  setLayoutDirection(QApplication::layoutDirection());

  errors_ = std::make_unique<ErrorLog>(options_.errorLogPath.empty() ? ErrorLog::defaultPath()
                                                                     : options_.errorLogPath);
  errors_->onReport = [this] {
    if (view_ && view_->header()) view_->header()->update();
  };
  host_->errorSink = errors_.get();
  host_->onMessageBox = [this](const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::Warning,
                    title.empty() ? QStringLiteral("Morvantis") : QString::fromStdString(title),
                    QString::fromStdString(text), QMessageBox::Ok, this);
    box.exec();
  };
  host_->onFocus = [this](Element& e) {
    if (e.kind() != ElementKind::IniInput) return;
    // Outside the element's event: Qt's focus change may call back into it.
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (view_ && view_->iniInput()) view_->iniInput()->takeFocus();
        },
        Qt::QueuedConnection);
  };
  host_->onWritten = [this](const std::string& name, const Value&) {
    if (name == names::kAktuelleMaschine || name == names::kPasswort) scheduleRecreate();
  };

  definePanelVariables();

  // The PLC channel.
  try {
    if (project_.simulated) {
      SimulatedPlcConfig sim;
      sim.machines = project_.machines;
      sim.pace = project_.pace;
      sim.linkDropEvery = project_.linkDropEvery;
      auto plc = std::make_shared<SimulatedPlc>(sim, host_->dispatcher());
      simulated_ = plc.get();
      channel_ = plc;
    } else {
      auto loaded = loadChannelFile(project_.channelFile, host_->dispatcher());
      if (!loaded) {
        error = loaded.error().text();
        return false;
      }
      channel_ = std::move(*loaded);
    }
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  host_->store().attach(channel_);
  auto queued = pumpQueued_;
  host_->dispatcher().setWakeUp([this, queued] {
    if (queued->exchange(true)) return;
    QMetaObject::invokeMethod(
        this, [this] { pump(); }, Qt::QueuedConnection);
  });
  VariableStore& store = host_->store();
  channel_->start([&store](const std::string& n, const Value& v) { store.set(n, v); });

  machineToken_ =
      store.subscribe(names::kAktuelleMaschine, [this](const Value&) { scheduleRecreate(); });
  levelToken_ = store.subscribe(names::kPasswort, [this](const Value&) { scheduleRecreate(); });

  std::string modulePath = options_.modulePath.empty() ? project_.module : options_.modulePath;
  module_ = PanelModule::open(modulePath, error);
  if (!module_) return false;

  host_->onAmbiguousName = [this](const std::string& m) {
    errors_->report(53, m, "Pictures", m, errors_->count() == 0);
  };
  std::shared_ptr<Services> services = host_->createServices();
  auto* decoder = &host_->pictures();
  footerPictures_ = std::make_unique<FooterPictures>(
      [services](const std::string& rel) { return services->PfadHolen(rel); }, *decoder);
  footerPictures_->onFailure = [this](const std::string& m) {
    errors_->report(53, m, "Footer", m, errors_->count() == 0);
  };

  connect(&blink_, &QTimer::timeout, this, [this] {
    if (panel_ && panel_->timer().enabled()) panel_->timer().tick();
    afterEvent();
  });

  createPanel();
  return true;
}

void Station::definePanelVariables() {
  VariableStore& s = host_->store();
  s.set(names::kOcxName, Value(""));
  s.set(names::kAufloesung, Value::integer(static_cast<std::int16_t>(project_.screenWidth)));
  s.set(names::kAktuelleMaschine, Value::integer(static_cast<std::int16_t>(project_.machine)));
  s.set(names::kPasswort, Value::integer(static_cast<std::int16_t>(project_.passwordLevel)));
  s.set(names::kArabisch, Value::boolean(host_->texts().rightToLeft));
  s.set(names::kMaschinenanzahl,
        Value::integer(static_cast<std::int16_t>(project_.machines.size())));
  for (std::size_t i = 0; i < project_.machines.size(); ++i) {
    auto m = static_cast<std::int16_t>(i + 1);
    s.set(names::maschinenbez(m), Value(project_.machines[i].designation));
    s.set(names::kurvenAnzahl(m),
          Value::integer(static_cast<std::int16_t>(project_.machines[i].cams)));
  }
  for (const auto& [name, value] : project_.variables) s.set(name, value);
}

void Station::createPanel() {
  static_cast<HmiHost&>(*host_).nextTurn();
  destroyPanel();
  VariableStore& store = host_->store();
  try {
    panelMachine_ = store.held(names::kAktuelleMaschine).toInt32();
    panelLevel_ = store.held(names::kPasswort).toInt32();
  } catch (const std::exception&) {
  }
  std::string error;
  panel_ = module_->create(*host_, error);
  if (!panel_) {
    errors_->report(0, error, module_->path(), error, errors_->count() == 0);
    return;
  }
  ++created_;

  PanelView::Companions c;
  c.header = [this](Element& e, QWidget* parent) {
    auto* h = new HeaderWidget(e, parent);
    h->designation = [this] {
      Value v = host_->store().held(names::maschinenbez(static_cast<std::int16_t>(panelMachine_)));
      return v.isString() ? QString::fromStdString(v.toString()) : QString();
    };
    h->reports = [this] { return errors_->count(); };
    return h;
  };
  c.footer = [this](Element& e, QWidget* parent) {
    return new FooterWidget(static_cast<Footer&>(e), *footerPictures_, parent);
  };
  c.inputMask = [this](Element& e, QWidget* parent) {
    return new InputMaskWidget(
        static_cast<InputMask&>(e),
        [this](const char* k, const char* f) { return controlText(k, f); }, parent);
  };
  c.iniInput = [this](Element& e, QWidget* parent) {
    auto* w = new IniInputWidget(
        static_cast<IniInput&>(e),
        [this](const char* k, const char* f) { return controlText(k, f); }, parent);
    return w;
  };
  view_ = new PanelView(*panel_, c, this);
  view_->acted = [this] { afterEvent(); };

  // Keys the panel leaves alone: 9 selects the next machine, 3 logs out.
  // The host acts after the panel's own handler, outside its event.
  if (Element* f = panel_->element("Fußzeile", Element::kNoIndex);
      f && f->kind() == ElementKind::Footer) {
    auto& footer = static_cast<Footer&>(*f);
    auto inner = footer.onTasteClick;
    footer.onTasteClick = [this, inner](std::int16_t taste) {
      if (inner) inner(taste);
      if (taste == 9 && project_.machines.size() > 1) {
        int next = panelMachine_ % static_cast<int>(project_.machines.size()) + 1;
        QMetaObject::invokeMethod(
            this, [this, next] { selectMachine(next); }, Qt::QueuedConnection);
      } else if (taste == 3 && panelLevel_ > 0) {
        QMetaObject::invokeMethod(
            this, [this] { setPasswordLevel(0); }, Qt::QueuedConnection);
      }
    };
  }

  panel_->UserControl_Show();
  panel_->UserControl_Resize();
  view_->refresh();
  view_->move(0, 0);
  view_->show();
  setFixedSize(view_->size());
  followTimer();
  // The limit editor may be made only later, when first shown.
  connect(qApp, &QApplication::focusChanged, view_, [this](QWidget* old, QWidget* now) {
    IniInputWidget* w = view_ ? view_->iniInput(false) : nullptr;
    if (!w) return;
    if (w->ownsFocus(old) && !w->ownsFocus(now)) {
      auto& ini = static_cast<IniInput&>(w->element());
      QMetaObject::invokeMethod(
          view_,
          [this, &ini] {
            ini.blur();
            afterEvent();
          },
          Qt::QueuedConnection);
    }
  });
}

void Station::destroyPanel() {
  blink_.stop();
  if (PanelView* v = view_) {
    // Deleting the view moves the focus, which the view's own handlers hear.
    view_ = nullptr;
    v->hide();
    delete v;
  }
  if (panel_) {
    panel_->UserControl_Terminate();
    delete panel_;
    panel_ = nullptr;
  }
}

void Station::scheduleRecreate() {
  if (recreateQueued_) return;
  recreateQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        recreateQueued_ = false;
        int machine = panelMachine_, level = panelLevel_;
        try {
          machine = host_->store().held(names::kAktuelleMaschine).toInt32();
          level = host_->store().held(names::kPasswort).toInt32();
        } catch (const std::exception&) {
        }
        if (!panel_ || machine != panelMachine_ || level != panelLevel_) createPanel();
      },
      Qt::QueuedConnection);
}

void Station::selectMachine(int machine) {
  host_->store().set(names::kAktuelleMaschine, Value::integer(static_cast<std::int16_t>(machine)));
}

void Station::setPasswordLevel(int level) {
  host_->store().set(names::kPasswort, Value::integer(static_cast<std::int16_t>(level)));
}

void Station::pump() {
  pumpQueued_->store(false);
  if (host_->dispatcher().runPending() > 0) afterEvent();
}

void Station::afterEvent() {
  if (view_) view_->refresh();
  followTimer();
  // The work of this event is done: what comes next looks at picture files again.
  static_cast<HmiHost&>(*host_).nextTurn();
}

void Station::followTimer() {
  if (!panel_) return;
  Timer& t = panel_->timer();
  if (t.enabled() && t.interval() > 0) {
    if (!blink_.isActive() || blink_.interval() != t.interval()) blink_.start(t.interval());
  } else {
    blink_.stop();
  }
}

QImage Station::grabPanel() {
  return grab().toImage();
}

}  // namespace morvantis::hmi
