#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/controls.h"
#include "platform/database.h"
#include "platform/element.h"
#include "platform/runtime_elements.h"
#include "platform/value.h"

namespace morvantis {

// What the panel needs of its host. Every operation that can fail throws a
// Failure; the panel reports it by its own convention.

// The HMI runtime's variable-access object.
class VariableAccess {
 public:
  virtual ~VariableAccess() = default;
  // A name the runtime does not know, or a failed read, is a failure.
  virtual Value VariableLesen(const std::string& name) = 0;
  virtual Value VariableSchreiben(const std::string& name, const Value& value) = 0;
};

// The host's services object.
class Services {
 public:
  virtual ~Services() = default;
  // Full path of a name relative to the installation tree.
  virtual std::string PfadHolen(const std::string& relativeName) = 0;
  // 0 means that set values must not be edited.
  virtual std::int16_t ErlaubnisHolen() = 0;
};

// The host's error-message service.
class ErrorService {
 public:
  virtual ~ErrorService() = default;
  virtual void ErrMessage(double& code, std::string& description, std::string& source,
                          const std::string& text, bool firstReport) = 0;
  virtual void CloseMe() = 0;
};

// Decodes picture files (bitmap and GIF at least).
class PictureDecoder {
 public:
  virtual ~PictureDecoder() = default;
  // Throws when the file is missing or does not decode.
  virtual PictureHandle load(const std::string& fullPath, const std::string& relativeName) = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  virtual std::unique_ptr<VariableAccess> createVariableAccess() = 0;
  virtual std::unique_ptr<Services> createServices() = 0;
  virtual std::unique_ptr<ErrorService> createErrorService() = 0;
  virtual std::unique_ptr<DatabaseEngine> createDatabaseEngine() = 0;
  virtual PictureDecoder& pictures() = 0;

  // A modal message box with an OK button only; returns when it was closed.
  virtual void messageBox(const std::string& text, const std::string& title) = 0;
  // Twips per screen pixel.
  virtual float twipsPerPixelX() = 0;
  virtual float twipsPerPixelY() = 0;

  // The runtime's elements and the companion controls of one panel.
  virtual std::unique_ptr<VarServer> createVarServer(const std::string& name, int index) = 0;
  virtual std::unique_ptr<VarIn> createVarIn(const std::string& name, int index) = 0;
  virtual std::unique_ptr<VarOut> createVarOut(const std::string& name, int index) = 0;
  virtual std::unique_ptr<LanguageCaption> createLanguageCaption(const std::string& name) = 0;
  virtual std::unique_ptr<LanguageSelect> createLanguageSelect(const std::string& name) = 0;
  virtual std::unique_ptr<Header> createHeader() = 0;
  virtual std::unique_ptr<Footer> createFooter() = 0;
  virtual std::unique_ptr<InputMask> createInputMask() = 0;
  virtual std::unique_ptr<IniInput> createIniInput() = 0;
};

}  // namespace morvantis
