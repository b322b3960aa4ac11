/*
 * Parses a command's flags in the style of Go's flag package. The String, Bool and Float calls
 * register entries through define in a map ordered by name. Parse copies the arguments into rest_
 * and calls parseOne until it returns false; each call takes one flag, and for text and number
 * flags possibly its value, off the front of rest_, so Args() is whatever was not consumed. Every
 * problem goes through fail, which writes the report and Help() to output_ and builds the error
 * that Parse returns. splitArgs needs no FlagSet and knows flags only through valueFlags.
 */
#include "flags.h"

#include <algorithm>
#include <utility>

#include "float_text.h"
#include "internal/base/quote.h"
#include "output.h"

namespace ploven {
namespace {

// Exactly these twelve spellings are accepted; anything else, including "" and "yes", returns
// false and leaves value untouched.
bool parseBool(std::string_view s, bool& value) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") {
    value = true;
    return true;
  }
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
    value = false;
    return true;
  }
  return false;
}

}  // namespace

// Reports go to writeErr until SetOutput replaces it.
FlagSet::FlagSet(std::string name) : name_(std::move(name)), output_(writeErr) {}

FlagSet::Flag& FlagSet::define(const std::string& name, Kind kind, std::string help) {
  // operator[] inserts a new entry or finds the existing one, and assigning Flag{} then clears
  // whatever an earlier definition under this name had stored.
  Flag& flag = flags_[name];
  flag = Flag{};
  flag.kind = kind;
  flag.help = std::move(help);
  return flag;
}

std::string& FlagSet::String(const std::string& name, std::string def, std::string help) {
  Flag& flag = define(name, Kind::kString, std::move(help));
  // defText keeps the default apart from text, because Parse overwrites text while Help must still
  // show the default.
  flag.defText = def;
  flag.text = std::move(def);
  return flag.text;
}

bool& FlagSet::Bool(const std::string& name, bool def, std::string help) {
  Flag& flag = define(name, Kind::kBool, std::move(help));
  flag.defText = def ? "true" : "false";
  flag.boolean = def;
  return flag.boolean;
}

double& FlagSet::Float(const std::string& name, double def, std::string help) {
  Flag& flag = define(name, Kind::kFloat, std::move(help));
  // The help shows the default in formatFloat's form; for example 1e6 becomes "1e+06" and 2.5
  // stays "2.5".
  flag.defText = formatFloat(def);
  flag.number = def;
  return flag.number;
}

std::string FlagSet::Help() const {
  std::string out = "Usage of " + name_ + ":\n";
  for (const auto& [name, flag] : flags_) {
    std::string entry = "  -" + name;
    if (flag.kind == Kind::kString) entry += " string";
    if (flag.kind == Kind::kFloat) entry += " float";
    // A one-letter boolean fits before the first tab stop.
    entry += entry.size() <= 4 ? "\t" : "\n    \t";
    entry += flag.help;
    // The zero value's text is what an untouched flag of the kind shows; a
    // negative zero differs from it and is shown, as "-0".
    const char* zero = flag.kind == Kind::kString ? "" : flag.kind == Kind::kBool ? "false" : "0";
    if (flag.defText != zero) {
      entry += " (default ";
      entry += flag.kind == Kind::kString ? Quote(flag.defText) : flag.defText;
      entry += ")";
    }
    out += entry;
    out += "\n";
  }
  return out;
}

Status FlagSet::fail(const std::string& message) {
  output_(message + "\n" + Help());
  return Error(message);
}

Status FlagSet::Parse(const std::vector<std::string>& args) {
  rest_ = args;
  Status status;
  while (parseOne(status)) {
  }
  return status;
}

bool FlagSet::parseOne(Status& status) {
  if (rest_.empty()) return false;
  // A copy rather than a reference, because the erase calls below would destroy the string a
  // reference to front() points at.
  const std::string arg = rest_.front();
  // "", a lone "-" and any word without a leading dash end parsing and stay in rest_.
  if (arg.size() < 2 || arg[0] != '-') return false;
  size_t dashes = 1;
  if (arg[1] == '-') {
    dashes = 2;
    if (arg.size() == 2) {  // "--" ends the flags and is consumed
      rest_.erase(rest_.begin());
      return false;
    }
  }
  std::string name = arg.substr(dashes);
  // Names such as "-x" (from "---x"), "=x" (from "-=x" or "--=x") and "" are refused before the
  // erase, so the bad argument remains first in Args().
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    status = fail("bad flag syntax: " + arg);
    return false;
  }
  rest_.erase(rest_.begin());

  bool hasValue = false;
  std::string value;
  // Only the first '=' splits, so "--cwd=a=b" gives the name "cwd" and the value "a=b".
  if (const size_t eq = name.find('='); eq != std::string::npos) {
    value = name.substr(eq + 1);
    hasValue = true;
    name.resize(eq);
  }

  const auto it = flags_.find(name);
  if (it == flags_.end()) {
    // Help is recognised only when no flag of that name is defined, and it matches with a value
    // too, so "-help=1" still prints the help alone.
    if (name == "help" || name == "h") {
      output_(Help());
      status = Error("flag: help requested");
      return false;
    }
    status = fail("flag provided but not defined: -" + name);
    return false;
  }
  Flag& flag = it->second;

  if (flag.kind == Kind::kBool) {
    // A bare boolean never consumes the next argument; "-original false" sets true and leaves
    // "false" to end parsing.
    if (!hasValue) {
      flag.boolean = true;
      return true;
    }
    // A bad value is reported and leaves the flag as it was, like every
    // flag the parse did not reach.
    if (!parseBool(value, flag.boolean)) {
      status = fail("invalid boolean value " + Quote(value) + " for -" + name + ": parse error");
      return false;
    }
    return true;
  }

  // The next argument is taken whatever it looks like, so "--cwd -y" sets cwd to "-y".
  if (!hasValue && !rest_.empty()) {
    value = rest_.front();
    rest_.erase(rest_.begin());
    hasValue = true;
  }
  if (!hasValue) {
    status = fail("flag needs an argument: -" + name);
    return false;
  }
  if (flag.kind == Kind::kString) {
    flag.text = value;
    return true;
  }
  const ParsedFloat parsed = parseFloat(value);
  if (parsed.error != FloatError::kNone) {
    // A range error, such as "1e400", and a syntax error, such as "abc" or "", give different
    // report endings; the flag keeps its earlier value either way.
    const char* why = parsed.error == FloatError::kRange ? "value out of range" : "parse error";
    status = fail("invalid value " + Quote(value) + " for flag -" + name + ": " + why);
    return false;
  }
  flag.number = parsed.value;
  return true;
}

FlagSet newFlags(const std::string& command) { return FlagSet(command); }

ArgSplit splitArgs(const std::vector<std::string>& args) {
  ArgSplit split;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& arg = args[i];
    // An empty argument is positional, while a lone "-" starts with a dash and counts as a flag.
    if (arg.empty() || arg[0] != '-') {
      split.positionals.push_back(arg);
      continue;
    }
    split.flags.push_back(arg);
    std::string_view name = arg;
    while (!name.empty() && name.front() == '-') name.remove_prefix(1);
    const bool takesValue =
        name.find('=') == std::string_view::npos &&
        std::find(valueFlags.begin(), valueFlags.end(), name) != valueFlags.end();
    // A value flag as the last argument simply stands alone.
    if (takesValue && i + 1 < args.size()) {
      split.flags.push_back(args[++i]);
    }
  }
  return split;
}

}  // namespace ploven
