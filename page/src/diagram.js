// Diagram drawing: the Mermaid library object, imported only when a document has diagrams.
import mermaid from 'mermaid';

export default mermaid;
