"""Small helpers for writing the protocol's XML by hand.

ElementTree cannot write CDATA sections, and the client reads several values
only from CDATA, so replies are assembled as text with these helpers.
"""

from xml.sax.saxutils import escape as _escape

_ATTR_ENTITIES = {'"': "&quot;", "\r": "&#13;", "\n": "&#10;", "\t": "&#9;"}


def attr(value) -> str:
    """Attribute value text: escapes markup and keeps line breaks and tabs."""
    return _escape(str(value), _ATTR_ENTITIES)


def text(value) -> str:
    """Element text; a carriage return is written as a reference so it survives parsing."""
    return _escape(str(value), {"\r": "&#13;"})


def cdata(value) -> str:
    """One or more CDATA sections holding `value` exactly ("]]>" is split)."""
    value = str(value)
    return "<![CDATA[" + value.replace("]]>", "]]]]><![CDATA[>") + "]]>"


def attrs(pairs) -> str:
    """' a="1" b="2"' from (name, value) pairs; None values are left out."""
    return "".join(f' {name}="{attr(value)}"' for name, value in pairs if value is not None)


def element(name: str, pairs=(), inner: str = "") -> str:
    if inner:
        return f"<{name}{attrs(pairs)}>{inner}</{name}>"
    return f"<{name}{attrs(pairs)}/>"


def child_text(elem, name: str):
    """Concatenated text of the first child named `name` (case-insensitive), or None."""
    lname = name.lower()
    for child in elem:
        if isinstance(child.tag, str) and child.tag.lower() == lname:
            return "".join(child.itertext())
    return None


def get_attr(elem, name: str, default=None):
    """Attribute by exact name, else by case-insensitive name."""
    if name in elem.attrib:
        return elem.attrib[name]
    lname = name.lower()
    for key, value in elem.attrib.items():
        if key.lower() == lname:
            return value
    return default
