#pragma once
// The resource description: an XML text that groups the client's files into
// named resources (RESOURCE elements with NAME, CAPTION, REQUIRED and ITEM
// masks) under one grouping RESOURCE element.

#include "common/XmlNode.h"

#include <QStringList>

// The built-in description: one line, INI, UPDATER and CLIENT.
QString BuiltInResData();

// Names of the resources below AData's grouping RESOURCE element, in document
// order: with ARequiredOnly those whose REQUIRED is exactly "1", otherwise all
// of them. A listed entry without NAME raises the XML attribute error.
QStringList GetResNames(const TXmlNode& AData, bool ARequiredOnly);

// The masks of the named resources (names compared without regard to case),
// each once, in the order of first appearance. A missing RESOURCE or ITEM
// element raises the XML child-node error.
QStringList GetResourceMasks(const TXmlNode& AData, const QStringList& ANames);
