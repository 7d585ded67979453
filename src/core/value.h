#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace velnora {

class Value;
class ValueMap;
using ValueList = QList<Value>;

// A document value as the document store keeps it. Integers and reals are
// distinct kinds: the integer 7 and the real 7.0 are different values.
// Maps and lists are shared immutable payloads, so copying a Value is cheap.
class Value {
public:
    enum class Type { Null, Boolean, Integer, Double, String, Map, List };

    Value() = default;  // null
    Value(std::nullptr_t) {}
    Value(bool b) : m_data(b) {}
    Value(int i) : m_data(qint64(i)) {}
    Value(qint64 i) : m_data(i) {}
    Value(double d) : m_data(d) {}
    Value(const QString &s) : m_data(s) {}
    Value(const char *s) : m_data(QString::fromUtf8(s)) {}
    Value(const ValueMap &m);
    Value(const ValueList &l);

    Type type() const { return Type(m_data.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Boolean; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isDouble() const { return type() == Type::Double; }
    bool isNumber() const { return isInteger() || isDouble(); }
    bool isString() const { return type() == Type::String; }
    bool isMap() const { return type() == Type::Map; }
    bool isList() const { return type() == Type::List; }

    // Accessors assume the matching type; they return an empty value otherwise.
    bool toBool() const;
    qint64 toInteger() const;
    double toDouble() const;  // integers widen to reals
    QString toString() const;  // the text of a String value
    const ValueMap &toMap() const;
    const ValueList &toList() const;

    // The ordinary text rendering of any value: text unchanged, integers as
    // decimal digits, true/false, null, reals in their shortest exact form,
    // lists as [a, b] and maps as {k: v}.
    QString textForm() const;

    static QString typeName(Type t);
    QString typeName() const { return typeName(type()); }

    friend bool operator==(const Value &a, const Value &b);
    friend bool operator!=(const Value &a, const Value &b) { return !(a == b); }

private:
    std::variant<std::monostate, bool, qint64, double, QString,
                 std::shared_ptr<const ValueMap>, std::shared_ptr<const ValueList>>
        m_data;
};

// A map from text keys to values that keeps the order in which its keys were
// first inserted. Equality ignores that order, as the document store does.
class ValueMap {
public:
    using Entry = std::pair<QString, Value>;

    ValueMap() = default;
    ValueMap(std::initializer_list<Entry> entries);

    // Sets the value of key, keeping the key's place if it is already present.
    void insert(const QString &key, const Value &value);
    bool remove(const QString &key);

    bool contains(const QString &key) const { return find(key) != nullptr; }
    // The value of key, or nullptr when the key is absent.
    const Value *find(const QString &key) const;
    // The value of key, or null when the key is absent.
    Value value(const QString &key) const;

    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    QStringList keys() const;

    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

    friend bool operator==(const ValueMap &a, const ValueMap &b);
    friend bool operator!=(const ValueMap &a, const ValueMap &b) { return !(a == b); }

private:
    std::vector<Entry> m_entries;
};

}  // namespace velnora
